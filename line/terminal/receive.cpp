// Receiving: ReceiveChar, ReceiveText, ReceiveCount, FlushInput.
#include <algorithm>

#include "line/clock/deadline.h"
#include "line/terminal/service_calls.h"
#include "line/terminal/terminal.h"

namespace mv {

namespace {
constexpr uint8_t kFirstPrintable = 32;
constexpr uint8_t kDel = 127;
constexpr size_t kLineModeLimit = 79;
}  // namespace

// Polls the driver until a byte, an error or the deadline ends the wait. A waiting byte is taken
// before the error is looked at, and `character` is written only in that case.
void ReceiveChar(vpc::Machine& m, uint16_t port, uint16_t& character, uint16_t timeout, SerialStatus& status) {
  Deadline deadline;
  if (timeout != 0) deadline = StartDeadline(m, timeout);
  int index = portIndexFromVariable(port);
  for (;;) {
    BufferStatus b = QueryBufferStatus(m, index);
    if (b.receiveCount != 0) {
      character = DriverReceiveByte(m, index);
      status = kSerialDone;
      return;
    }
    if (b.error != 0) {
      status = SerialStatus(b.error);
      return;
    }
    // A zero timeout means a single look; no deadline was started for it.
    if (timeout == 0) {
      status = kSerialNothingWaiting;
      return;
    }
    if (DeadlinePassed(m, deadline)) {
      status = kSerialTimeOut;
      return;
    }
  }
}

void ReceiveText(vpc::Machine& m, uint16_t port, std::span<char> buffer, uint16_t maximum,
                 uint16_t startColumn, uint16_t timeout, SerialStatus& status, uint16_t& count) {
  count = 0;
  Deadline deadline;
  if (timeout != 0) deadline = StartDeadline(m, timeout);
  int index = portIndexFromVariable(port);
  bool lineMode = maximum == 0;
  // Columns count from 1; 0 is taken as 1.
  size_t s = startColumn == 0 ? 0 : startColumn - 1u;
  // For maximum 20 from column 71, s is 70 and the sum 90 exceeds 79, so the limit becomes 80 - 70
  // = 10.
  size_t limit = maximum;
  if (lineMode)
    limit = kLineModeLimit;
  else if (maximum + s > kLineModeLimit)
    limit = s < size_t(kLineWidth) ? kLineWidth - s : 0;  // nothing beyond column 80
  // The buffer holds the characters and their NUL; a start beyond it stores nothing at all.
  if (s >= buffer.size()) {
    status = kSerialDone;
    return;
  }
  // One place stays free for the NUL; s is below the buffer size here, so the subtraction cannot
  // wrap.
  limit = std::min(limit, buffer.size() - s - 1);
  char* store = buffer.data() + s;
  *store = '\0';
  if (limit == 0) {
    status = kSerialDone;
    return;
  }
  for (;;) {
    uint16_t waiting = QueryBufferStatus(m, index).receiveCount;
    for (uint16_t i = 0; i < waiting; ++i) {
      uint8_t c = DriverReceiveByte(m, index);
      store[count++] = char(c);
      store[count] = '\0';
      bool ended = count >= limit;
      // The ending character itself is already stored and counted; bytes after it stay in the
      // driver's ring.
      if (lineMode && (c < kFirstPrintable || c == kDel)) ended = true;
      if (ended) {
        status = kSerialDone;
        return;
      }
    }
    // The deadline covers the whole call, not each byte, and is tested only after the waiting
    // bytes are taken; `count` tells how many arrived.
    if (timeout == 0 || DeadlinePassed(m, deadline)) {
      status = kSerialTimeOut;
      return;
    }
  }
}

void ReceiveCount(vpc::Machine& m, uint16_t port, uint16_t& count) {
  count = DriverReceiveCount(m, portIndexFromValue(port));
}

void FlushInput(vpc::Machine& m, uint16_t port) { DriverFlushInput(m, portIndexFromValue(port)); }

}  // namespace mv
