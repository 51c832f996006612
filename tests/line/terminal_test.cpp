/*
 * Runs the serial send, receive and status calls against a simulated machine with a scripted modem
 * on port 1, checking each call's outputs as well as the bytes that reach the far end. Sent bytes
 * pass through the driver's transmit ring and the UART before the modem has them; stalling the
 * modem holds them there so that counts and time-outs can be seen. In the other direction injected
 * bytes need run(), or a receive with waiting time, before they can be read. Elapsed time is taken
 * from micros(), so waits are checked against exact bounds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "line/clock/deadline.h"
#include "line/terminal/terminal.h"
#include "tests/line/line_fixture.h"

namespace mv::test {
namespace {

using vpc::Regs;

struct TerminalTest : LineTest {
  // Sets up port 1 alone. The carrier test relies on port 2 still being untouched at this point.
  TerminalTest() { installAndInit(1); }

  // Lets everything in the transmit ring go out and returns what the caller received.
  std::string drained() {
    uint16_t pending = 0;
    // A stalled modem must be released before this, or the wait of up to 20 seconds ends with
    // bytes still queued. The ring can be empty while the last byte is in the UART, hence the
    // run() afterwards. Bytes are handed over once: a second call returns just what was sent since
    // the first.
    WaitSendDrained(machine, 1, 20, pending);
    run();
    return modem1.takeSent();
  }
  // Counts the ring alone; a byte already moved to the UART is not included.
  uint16_t transmitCount() { return service(0x60, 0).bx; }
};

// An 80-column text with a NUL in it and bytes beyond column 80.
std::string longText() {
  std::string t;
  for (int i = 0; i < 100; ++i) t.push_back(char('0' + i % 10));
  // Index 30 is column 31, so a send of length 0 from column 1 yields 30 characters.
  t[30] = '\0';
  return t;
}

TEST_F(TerminalTest, SendTextLengthsAndColumns) {
  const std::string text = longText();
  // Length 0 means up to the NUL, any other length goes straight through it. Column 32 is index
  // 31, past the NUL, which leaves 80 - 31 = 49 characters. An end character is added to the
  // count, so length 3 with end 13 sends 4 bytes; end 0 really sends a NUL, which is why leaving
  // it out needs a value of its own.
  struct Case {
    uint16_t length, start, end;
    std::string expected;
  } cases[] = {
      {0, 1, kNoEndCharacter, text.substr(0, 30)},  // up to the NUL
      {0, 0, kNoEndCharacter, text.substr(0, 30)},  // column 0 counts as 1
      {0, 32, kNoEndCharacter, text.substr(31, 49)},  // from column 32, clipped at 80
      {100, 1, kNoEndCharacter, text.substr(0, 80)},  // exactly 80, NUL included
      {20, 71, kNoEndCharacter, text.substr(70, 10)},
      {79, 2, kNoEndCharacter, text.substr(1, 79)},
      {5, 81, kNoEndCharacter, ""},  // beyond column 80 nothing goes out
      {3, 1, 13, text.substr(0, 3) + "\r"},
      {3, 1, 0, text.substr(0, 3) + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    // Both outputs start with wrong values, so a call that fails to set them is noticed.
    SerialStatus status = kSerialTimeOut;
    uint16_t sent = 999;
    SendText(machine, 1, text, c.length, c.start, c.end, 5, status, sent);
    EXPECT_EQ(status, kSerialDone);
    EXPECT_EQ(sent, c.expected.size()) << "length " << c.length << " start " << c.start;
    EXPECT_EQ(drained(), c.expected) << "length " << c.length << " start " << c.start;
  }
}

TEST_F(TerminalTest, SendTextNeverReadsPastTheText) {
  SerialStatus status;
  uint16_t sent;
  SendText(machine, 1, "abc", 100, 1, kNoEndCharacter, 0, status, sent);
  EXPECT_EQ(sent, 4);  // the three letters and the literal's NUL
  EXPECT_EQ(drained(), std::string("abc\0", 4));
  // A std::string brings no NUL along: three bytes, and column 9 lies beyond them.
  SendText(machine, 1, std::string("abc"), 2, 9, kNoEndCharacter, 0, status, sent);
  EXPECT_EQ(sent, 0);
}

TEST_F(TerminalTest, NoTimeOutReturnsOnceBytesAreInTheRing) {
  modem1.setStalled(true);
  SerialStatus status = kSerialTimeOut;
  uint16_t sent = 0;
  uint64_t start = micros();
  // Five letters and the carriage return make 6 bytes; with one in the UART the ring holds 5.
  SendText(machine, 1, "Hello", 0, 1, 13, 0, status, sent);
  EXPECT_EQ(status, kSerialDone);
  EXPECT_EQ(sent, 6);
  EXPECT_EQ(transmitCount(), 5);  // one byte sits in the UART
  SendChar(machine, 1, '\n', 0, status);
  EXPECT_EQ(status, kSerialDone);
  EXPECT_EQ(micros(), start) << "no waiting at all";
  uint16_t pending = 0;
  // With time 0 this only reports what is queued: 6 bytes plus the line feed, less the one in the
  // UART, gives 6.
  WaitSendDrained(machine, 1, 0, pending);
  EXPECT_EQ(pending, 6);
  modem1.setStalled(false);
  EXPECT_EQ(drained(), "Hello\r\n");
}

TEST_F(TerminalTest, SendCharAndTwoBytes) {
  SerialStatus status = kSerialTimeOut;
  SendChar(machine, 1, 'x', 3, status);
  EXPECT_EQ(status, kSerialDone);
  // The low byte goes out first and the high byte is zero here, so each character is followed by a
  // NUL: 1 + 4 * 2 = 9 bytes, compared with an explicit length because of those NULs.
  for (char c : {'\r', '\n', '-', '\\'}) {
    SendTwoBytes(machine, 1, uint16_t(c), 3, status);
    EXPECT_EQ(status, kSerialDone);
  }
  EXPECT_EQ(drained(), std::string("x\r\0\n\0-\0\\\0", 9));
  // 0x4241 leaves as 0x41 'A', then 0x42 'B'.
  SendTwoBytes(machine, 257, 0x4241, 0, status);  // port 257 is port 1: only the low byte counts
  EXPECT_EQ(drained(), "AB");
}

TEST_F(TerminalTest, DrainWaitTimesOutOnAStalledLine) {
  modem1.setStalled(true);
  SerialStatus status = kSerialDone;
  uint16_t sent = 0;
  uint64_t start = micros();
  SendText(machine, 1, "stuck", 0, 1, kNoEndCharacter, 3, status, sent);
  EXPECT_EQ(status, kSerialTimeOut);
  // The count tells what was placed in the ring, not what reached the line, so it is complete even
  // though the status is a time-out.
  EXPECT_EQ(sent, 5);
  uint64_t took = micros() - start;
  EXPECT_GE(took, 3'000'000u);
  EXPECT_LT(took, 3'000'000u + kTickMicros);
  uint16_t pending = 0;
  WaitSendDrained(machine, 1, 2, pending);
  EXPECT_EQ(pending, 4);
  modem1.setStalled(false);
  EXPECT_EQ(drained(), "stuck") << "the bytes still go out later";
}

// A line that stops taking bytes with the transmit ring full: a timed send gives up on the byte
// it cannot place within its own drain wait, with the time-out status, instead of waiting in
// the driver for ever. The bytes already in the ring still go out later.
TEST_F(TerminalTest, ASendThatFindsNoRoomEndsWithItsTimeOut) {
  modem1.setStalled(true);
  std::string fill(1024, 'f');  // the UART's holding register and a full ring
  for (char c : fill) service(kFnSendByte, 0, Regs{.ax = uint8_t(c)});
  // The cases below mean nothing unless the ring is full: 1024 bytes less the one in the holding
  // register.
  ASSERT_EQ(transmitCount(), 1023);
  struct Case {
    const char* what;
    std::function<SerialStatus()> send;
  } cases[] = {
      {"SendText", [&] {
         SerialStatus status = kSerialDone;
         uint16_t sent = 99;
         SendText(machine, 1, "late", 0, 1, 13, 5, status, sent);
         EXPECT_EQ(sent, 0);
         return status;
       }},
      {"SendChar", [&] {
         SerialStatus status = kSerialDone;
         SendChar(machine, 1, 'x', 5, status);
         return status;
       }},
      {"SendTwoBytes", [&] {
         SerialStatus status = kSerialDone;
         SendTwoBytes(machine, 1, '\r', 5, status);
         return status;
       }},
  };
  // The cases share one full ring. If a send did place a byte, the count would change and the
  // final comparison with fill would fail as well.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    uint64_t start = micros();
    EXPECT_EQ(k.send(), kSerialTimeOut);
    uint64_t took = micros() - start;  // the deadline is on the DOS clock: within a tick of it
    EXPECT_GE(took + kTickMicros, 5'000'000u);
    EXPECT_LT(took, 5'000'000u + kTickMicros);
    EXPECT_EQ(transmitCount(), 1023) << "nothing placed";
  }
  modem1.setStalled(false);
  EXPECT_EQ(drained(), fill);
}

TEST_F(TerminalTest, DrainWaitAcrossMidnight) {
  // Two seconds before midnight, so a five-second wait ends at 00:00:03, when the time of day is a
  // smaller number than at the start.
  clock.set(vpc::DateTime{2026, 12, 31, 4, 23, 59, 58, 0});
  modem1.setStalled(true);
  SerialStatus status = kSerialDone;
  uint16_t sent = 0;
  uint64_t start = micros();
  SendText(machine, 1, "late", 0, 1, 13, 5, status, sent);
  EXPECT_EQ(status, kSerialTimeOut);
  uint64_t took = micros() - start;
  EXPECT_GE(took, 5'000'000u);
  EXPECT_LT(took, 5'000'000u + kTickMicros);
  TimeOfDay now = ReadTimeOfDay(machine);
  EXPECT_EQ(now.hour, 0);
  EXPECT_EQ(now.second, 3);
}

TEST_F(TerminalTest, ErrorByteStopsASend) {
  // Port 2 could not get its rings: the error byte says so and the send stops at its first byte.
  Regs take{.ax = 0x4800, .bx = 0xFFFF};
  // DOS function 48h with BX = FFFFh asks for more than there is; it fails and returns the largest
  // free block in BX. The second call takes exactly that block, leaving InitPort no memory for the
  // rings.
  machine.int86(0x21, take);
  take = Regs{.ax = 0x4800, .bx = take.bx};
  machine.int86(0x21, take);
  InitPort(machine, 2, 10, 0, 8, 1);
  SerialStatus status = kSerialDone;
  uint16_t sent = 99;
  // This uses port 1, which does have its rings: the error byte is shared, so a failed setup of
  // port 2 stops sends and receives here too.
  SendText(machine, 1, "abc", 0, 1, 13, 5, status, sent);
  EXPECT_EQ(status, kSerialNoBuffers);
  EXPECT_EQ(sent, 0);
  uint16_t character = 7;
  ReceiveChar(machine, 1, character, 5, status);
  EXPECT_EQ(status, kSerialNoBuffers);
  EXPECT_EQ(character, 7);
}

TEST_F(TerminalTest, ReceiveChar) {
  uint16_t character = 0xBEEF;
  SerialStatus status = kSerialDone;
  // Time 0 with an empty ring has its own status, distinct from a wait that ran out. In both cases
  // the character is left as it was.
  ReceiveChar(machine, 1, character, 0, status);
  EXPECT_EQ(status, kSerialNothingWaiting);
  EXPECT_EQ(character, 0xBEEF);

  uint64_t start = micros();
  ReceiveChar(machine, 1, character, 2, status);
  EXPECT_EQ(status, kSerialTimeOut);
  EXPECT_GE(micros() - start, 2'000'000u);
  EXPECT_LT(micros() - start, 2'000'000u + kTickMicros);
  EXPECT_EQ(character, 0xBEEF);

  // The byte comes 1.5 seconds into a 5-second wait. It must be widened unsigned, to 0x00E9 and
  // not 0xFFE9.
  modem1.injectAt(micros() + 1'500'000, "\xE9");
  ReceiveChar(machine, 1, character, 5, status);
  EXPECT_EQ(status, kSerialDone);
  EXPECT_EQ(character, 0xE9);
}

TEST_F(TerminalTest, ReceiveTextLineMode) {
  char buffer[100];
  std::memset(buffer, 'z', sizeof buffer);
  SerialStatus status = kSerialTimeOut;
  uint16_t count = 0;
  modem1.inject("abc\rdef");
  run();
  // Length 0 selects line mode. The carriage return is stored and counted, a NUL follows it, and
  // "def" stays in the ring.
  ReceiveText(machine, 1, buffer, 0, 1, 0, status, count);
  EXPECT_EQ(status, kSerialDone);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buffer, 5), std::string("abc\r\0", 5));

  std::memset(buffer, 'z', sizeof buffer);
  // Column 3 is index 2, so the first two bytes are kept. The unfinished line is taken out of the
  // ring despite the time-out; the next read starts at "x".
  ReceiveText(machine, 1, buffer, 0, 3, 0, status, count);  // "def" waiting, no end yet
  EXPECT_EQ(status, kSerialTimeOut);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::string(buffer, 6), std::string("zzdef\0", 6));

  // DEL ends a line too; 79 characters end it without one.
  modem1.inject("x\x7F");
  modem1.inject(std::string(100, 'L'));
  run(400);
  ReceiveText(machine, 1, buffer, 0, 1, 0, status, count);
  EXPECT_EQ(count, 2);
  ReceiveText(machine, 1, buffer, 0, 1, 0, status, count);
  EXPECT_EQ(status, kSerialDone);
  EXPECT_EQ(count, 79);
  EXPECT_EQ(buffer[79], '\0');
  uint16_t waiting = 0;
  ReceiveCount(machine, 1, waiting);
  // 100 letters less the 79 taken.
  EXPECT_EQ(waiting, 21);
}

TEST_F(TerminalTest, ReceiveTextCountMode) {
  char buffer[100] = {};
  SerialStatus status = kSerialTimeOut;
  uint16_t count = 0;
  modem1.inject("kq");
  run();
  ReceiveText(machine, 1, buffer, 1, 1, 0, status, count);
  EXPECT_EQ(status, kSerialDone);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(buffer, "k");
  uint16_t waiting = 0;
  ReceiveCount(machine, 1, waiting);
  EXPECT_EQ(waiting, 1) << "the rest stays in the ring";

  // Count mode takes control characters as they come and waits for the rest within its time.
  FlushInput(machine, 1);
  modem1.injectAt(micros() + 1'000'000, "a\r");
  modem1.injectAt(micros() + 2'000'000, "bcd");
  // The fourth byte arrives after two seconds and completes the read; 'd' is left over, hence the
  // next flush.
  ReceiveText(machine, 1, buffer, 4, 1, 5, status, count);
  EXPECT_EQ(status, kSerialDone);
  EXPECT_EQ(count, 4);
  EXPECT_STREQ(buffer, "a\rbc");

  // Clipped at column 80: from column 75 at most 6 characters.
  FlushInput(machine, 1);
  modem1.inject(std::string(10, 'c'));
  run();
  // Columns 75 to 80 are 6 characters, and the NUL goes to index 80, so a full text needs 81
  // bytes.
  ReceiveText(machine, 1, buffer, 50, 75, 0, status, count);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(buffer[80], '\0');
}

TEST_F(TerminalTest, ReceiveTextStaysInsideTheBuffer) {
  char buffer[12];
  std::memset(buffer, 'z', sizeof buffer);
  modem1.inject(std::string(40, 'w'));
  run(200);
  SerialStatus status;
  uint16_t count;
  // The span ends two bytes before the array does, so an overrun would hit a marker. Writing
  // starts at index 2 and index 9 is kept for the NUL: 7 characters.
  ReceiveText(machine, 1, std::span<char>(buffer, 10), 0, 3, 0, status, count);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(buffer[9], '\0');
  EXPECT_EQ(buffer[10], 'z');
  ReceiveText(machine, 1, std::span<char>(buffer, 10), 5, 40, 0, status, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(buffer[10], 'z');
}

TEST_F(TerminalTest, CarrierAndPortStatus) {
  uint16_t carrier = 9;
  CarrierPresent(machine, 1, carrier);
  EXPECT_EQ(carrier, 1);
  uint8_t line = 0, modem = 0;
  SerialStatus status = kSerialTimeOut;
  GetPortStatus(machine, 1, line, modem, status);
  EXPECT_EQ(status, kSerialDone);
  // On a PC UART, bit 5 of the line status means the transmitter can take a byte, and bit 7 of the
  // modem status is carrier detect.
  EXPECT_NE(line & 0x20, 0);
  EXPECT_NE(modem & 0x80, 0);
  modem1.setCarrier(false);
  CarrierPresent(machine, 1, carrier);
  EXPECT_EQ(carrier, 0);
  uint16_t sent = 0;
  SendText(machine, 1, "still", 0, 1, 13, 5, status, sent);
  EXPECT_EQ(status, kSerialDone) << "sends do not look at carrier";
  EXPECT_EQ(drained(), "still\r");
  CarrierPresent(machine, 2, carrier);
  EXPECT_EQ(carrier, 0) << "a port never set up has no carrier";
}

TEST_F(TerminalTest, PortsOutsideTheTableReadAsNeverSetUp) {
  modem1.inject("abc");
  run();
  uint16_t count = 9, carrier = 9, character = 9;
  SerialStatus status = kSerialDone;
  // 257 has low byte 1, yet these calls must not take it for port 1, unlike SendTwoBytes. The
  // three bytes still waiting at the end prove that the flush did not reach port 1.
  for (uint16_t port : {0, 17, 257}) {
    ReceiveCount(machine, port, count);
    EXPECT_EQ(count, 0) << port;
    CarrierPresent(machine, port, carrier);
    EXPECT_EQ(carrier, 0) << port;
    FlushInput(machine, port);
  }
  ReceiveChar(machine, 17, character, 0, status);
  EXPECT_EQ(status, kSerialNothingWaiting);
  ReceiveCount(machine, 1, count);
  EXPECT_EQ(count, 3) << "port 1 was left alone";
}

}  // namespace
}  // namespace mv::test
