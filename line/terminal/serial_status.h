#pragma once
// The status word of the send and receive operations. Values other than these are the serial
// driver's error byte as its buffer-status function reports it.
#include <cstdint>

namespace mv {

enum SerialStatus : uint16_t {
  kSerialDone = 0,
  kSerialTimeOut = 20,
  kSerialNothingWaiting = 21,  // ReceiveChar with no time-out and nothing there
  kSerialNoBuffers = 22,       // the port's rings were not allocated
};

}  // namespace mv
