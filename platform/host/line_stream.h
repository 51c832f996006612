#pragma once
// The byte pump behind every descriptor line: bounded receive and transmit buffers between the
// UART and non-blocking host descriptors, optional telnet processing, and hang-up detection
// (end of input, a read or write error such as EIO, ECONNRESET or EPIPE). After a hang-up the
// received bytes can still be taken, and bytes sent go nowhere, as they would on a dead line.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/byte_ring.h"
#include "platform/host/telnet_codec.h"

namespace vpc {

class LineStream {
 public:
  static constexpr size_t kReceiveCapacity = 4096;
  static constexpr size_t kTransmitLimit = 4096;     // what the program may have queued
  static constexpr size_t kTransmitCapacity = 8192;  // and room beyond it for telnet answers

  // The descriptors stay the caller's; they must be sockets or non-blocking.
  LineStream(int inFd, int outFd, bool telnet);

  // Queues our telnet offers (a connection we accepted).
  void startTelnetNegotiation();

  // Moves what can move without blocking. Returns true when bytes moved or the line hung up.
  bool pump();
  void collectPollFds(std::vector<pollfd>& fds) const;

  bool receiveReady() const { return !rx_.empty(); }
  uint8_t receiveByte() { return rx_.pop(); }
  bool transmitReady() const { return hungUp_ || tx_.size() + 2 <= kTransmitLimit; }
  void transmitByte(uint8_t b) {
    if (hungUp_) return;
    if (telnet_)
      transmitEncoded(b);
    else
      tx_.push(b);
    // A full buffer goes out now rather than at the next pump: until then the program could only
    // wait for room. One attempt per filling, so a peer that stopped reading costs nothing more.
    if (!transmitReady()) flushOutput();
  }

  // transmitByte for as many of `n` bytes as there is room for; how many were taken.
  size_t transmitBytes(const uint8_t* bytes, size_t n);

  bool hungUp() const { return hungUp_; }
  bool outputDrained() const { return hungUp_ || tx_.empty(); }
  // The transmit buffer and what the system holds for the output descriptor; 0 after a hang-up.
  size_t outputQueued() const;
  // The same without what a TCP socket has sent and awaits the acknowledgement of.
  size_t outputUnsent() const;
  void hangUp();
  bool isTelnet() const { return telnet_ != nullptr; }
  const TelnetCodec* telnet() const { return telnet_.get(); }

 private:
  void transmitEncoded(uint8_t b);
  size_t inputRoom() const;
  bool fillInput();
  bool flushOutput();

  int in_, out_;
  bool inSocket_, outSocket_, outPipe_;
  ByteRing rx_{kReceiveCapacity};
  ByteRing tx_{kTransmitCapacity};
  std::unique_ptr<TelnetCodec> telnet_;
  std::vector<uint8_t> reply_;
  bool hungUp_ = false;
};

// Whether a descriptor is a socket (sockets get send/recv with MSG_DONTWAIT and MSG_NOSIGNAL).
bool isSocket(int fd);

}  // namespace vpc
