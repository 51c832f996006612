// Sending: SendText, SendChar, SendTwoBytes and the drain waits.
#include <algorithm>
#include <optional>

#include "line/clock/deadline.h"
#include "line/terminal/service_calls.h"
#include "line/terminal/terminal.h"

namespace mv {

namespace {

std::optional<Deadline> startIfTimed(vpc::Machine& m, uint16_t timeout) {
  if (timeout == 0) return std::nullopt;
  return StartDeadline(m, timeout);
}

// Polls until the transmit ring is empty, the driver reports an error, or the deadline passes.
SerialStatus drainWait(vpc::Machine& m, int index, Deadline& deadline) {
  for (;;) {
    BufferStatus b = QueryBufferStatus(m, index);
    if (b.transmitCount == 0 || b.error != 0) return SerialStatus(b.error);
    if (DeadlinePassed(m, deadline)) return kSerialTimeOut;
  }
}

// The driver waits for room in a full transmit ring without end, deaf to everything else: a line
// that stopped taking bytes (a flow-controlled modem, a peer that stopped reading) would hold the
// door there. So a timed operation waits for room here, up to its own deadline: a byte that
// cannot be placed in time is the operation's time-out, as a late drain is.
SerialStatus waitForRoom(vpc::Machine& m, int index, std::optional<Deadline>& deadline, const BufferStatus& b) {
  if (!deadline) return kSerialDone;
  for (BufferStatus now = b;; now = QueryBufferStatus(m, index)) {
    if (now.transmitSize == 0 || now.transmitCount + 1u < now.transmitSize) return kSerialDone;
    if (now.error != 0) return SerialStatus(now.error);
    if (DeadlinePassed(m, *deadline)) return kSerialTimeOut;
  }
}

SerialStatus waitForRoom(vpc::Machine& m, int index, std::optional<Deadline>& deadline) {
  return deadline ? waitForRoom(m, index, deadline, QueryBufferStatus(m, index)) : kSerialDone;
}

SerialStatus finish(vpc::Machine& m, int index, std::optional<Deadline>& deadline) {
  return deadline ? drainWait(m, index, *deadline) : kSerialDone;
}

}  // namespace

void SendText(vpc::Machine& m, uint16_t port, std::span<const char> text, uint16_t length,
              uint16_t startColumn, uint16_t endCharacter, uint16_t timeout, SerialStatus& status,
              uint16_t& sent) {
  std::optional<Deadline> deadline = startIfTimed(m, timeout);
  int index = portIndexFromVariable(port);
  size_t s = startColumn == 0 ? 0 : startColumn - 1u;
  size_t n = 0;
  if (s < size_t(kLineWidth) && s < text.size()) {
    size_t room = std::min(size_t(kLineWidth) - s, text.size() - s);
    if (length == 0) {
      while (n < room && text[s + n] != '\0') ++n;
    } else {
      n = std::min<size_t>(length, room);
    }
  }
  sent = 0;
  // The status read after each byte tells whether the next one has room.
  BufferStatus last = deadline ? QueryBufferStatus(m, index) : BufferStatus{};
  auto sendOne = [&](uint8_t byte) {
    if (SerialStatus room = waitForRoom(m, index, deadline, last); room != kSerialDone) {
      status = room;
      return false;
    }
    DriverSendByte(m, index, byte);
    last = QueryBufferStatus(m, index);
    if (last.error != 0) {
      status = SerialStatus(last.error);
      return false;
    }
    ++sent;
    return true;
  };
  for (size_t i = 0; i < n; ++i)
    if (!sendOne(uint8_t(text[s + i]))) return;
  if (endCharacter < 256 && !sendOne(uint8_t(endCharacter))) return;
  status = finish(m, index, deadline);
}

void SendChar(vpc::Machine& m, uint16_t port, uint8_t character, uint16_t timeout, SerialStatus& status) {
  std::optional<Deadline> deadline = startIfTimed(m, timeout);
  int index = portIndexFromVariable(port);
  if (SerialStatus room = waitForRoom(m, index, deadline); room != kSerialDone) {
    status = room;
    return;
  }
  if (!DriverSendByte(m, index, character)) {
    uint8_t error = QueryBufferStatus(m, index).error;
    status = error != 0 ? SerialStatus(error) : kSerialTimeOut;
    return;
  }
  status = finish(m, index, deadline);
}

void SendTwoBytes(vpc::Machine& m, uint16_t port, uint16_t value, uint16_t timeout, SerialStatus& status) {
  std::optional<Deadline> deadline = startIfTimed(m, timeout);
  int index = portIndexFromVariable(port);
  for (uint8_t byte : {uint8_t(value), uint8_t(value >> 8)}) {
    if (SerialStatus room = waitForRoom(m, index, deadline); room != kSerialDone) {
      status = room;
      return;
    }
    DriverSendByte(m, index, byte);
  }
  status = finish(m, index, deadline);
}

void SendTwoBytesTwice(vpc::Machine& m, uint16_t port, uint16_t first, uint16_t second, SerialStatus& status) {
  const uint8_t bytes[] = {uint8_t(first), uint8_t(first >> 8), uint8_t(second), uint8_t(second >> 8)};
  DriverSendBytes(m, portIndexFromVariable(port), bytes);
  status = kSerialDone;
}

void WaitSendDrained(vpc::Machine& m, uint16_t port, uint16_t timeout, uint16_t& pending) {
  std::optional<Deadline> deadline = startIfTimed(m, timeout);
  int index = portIndexFromVariable(port);
  for (;;) {
    BufferStatus b = QueryBufferStatus(m, index);
    if (b.transmitCount == 0) {
      pending = 0;
      return;
    }
    if (b.error != 0) return;
    if (!deadline || DeadlinePassed(m, *deadline)) {
      pending = b.transmitCount;
      return;
    }
  }
}

}  // namespace mv
