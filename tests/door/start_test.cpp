// The start: door.sys and marvoth.cfg into the caller record and the session, and the settings
// derived from them.
#include <gtest/gtest.h>

#include "door/session/line_settings.h"
#include "door/session_log.h"
#include "tests/door/door_fixture.h"

namespace mv::test {
namespace {

// One row of the connect speed table: baud is the text given to DeriveFromConnectSpeed, the rest
// is what the session must hold afterwards. noted tells whether the text must also leave a note
// for the operator.
struct ConnectCase {
  std::string baud;
  int16_t pacing, rate;
  std::string speedText;
  bool noted;
};

TEST(LineSettings, ConnectSpeeds) {
  // Most rates are a tenth of the baud number (19200 gives 1920), but 1200, 2400 and 9600 have
  // their own: 100, 200 and 400. Text that is no usable speed, even "38400x" with its leading
  // digits, falls back to the 2400 settings and leaves a note.
  const ConnectCase cases[] = {
      {"1200", 225, 100, "1200 baud", false},   {"2400", 200, 200, "2400 baud", false},
      {"9600", 50, 400, "9600 baud", false},    {"19200", 0, 1920, "19200 baud", false},
      {"115200", 0, 11520, "115200 baud", false}, {"4800", 50, 480, "4800 baud", false},
      {"300", 225, 30, "300 baud", false},      {"14400", 0, 1440, "14400 baud", false},
      {"Local", 200, 200, "2400 baud", true},   {"", 200, 200, "2400 baud", true},
      {"0", 200, 200, "2400 baud", true},       {"38400x", 200, 200, "2400 baud", true},
  };
  for (const ConnectCase& c : cases) {
    // A fresh session for each row, or a note left by one row would still be there when the next
    // is checked.
    DoorSession s;
    DeriveFromConnectSpeed(c.baud, s);
    EXPECT_EQ(s.pacingMillis, c.pacing) << c.baud;
    EXPECT_EQ(s.transferRate, c.rate) << c.baud;
    EXPECT_EQ(s.speedText, c.speedText) << c.baud;
    EXPECT_EQ(!s.operatorNotes.empty(), c.noted) << c.baud;
  }
}

TEST(LineSettings, SpeedCodesLineFormatAndPort) {
  // A speed between the table's steps still gets a code: 14400 shares 7 with 9600. Empty or
  // non-numeric text gives 0.
  const std::pair<const char*, int16_t> speeds[] = {{"1200", 4}, {"2400", 5},  {"4800", 6},  {"9600", 7},
                                                    {"19200", 8}, {"38400", 9}, {"56000", 10}, {"57600", 10},
                                                    {"115200", 10}, {"14400", 7}, {"300", 2}, {"", 0},
                                                    {"fast", 0}};
  for (auto [text, code] : speeds) EXPECT_EQ(SpeedCodeFor(text), code) << text;

  // Only "7" selects seven data bits, with parity 2; empty text and "9" both end up as 8 bits with
  // parity 0.
  const std::tuple<const char*, int16_t, int16_t> formats[] = {{"7", 7, 2}, {"8", 8, 0}, {"", 8, 0}, {"9", 8, 0}};
  for (auto [text, bits, parity] : formats) {
    DoorSession s;
    DeriveLineFormat(text, s);
    EXPECT_EQ(s.dataBits, bits) << text;
    EXPECT_EQ(s.parity, parity) << text;
    EXPECT_EQ(s.stopBits, 1) << text;
  }
  // The case of the letters does not matter, and a port other than 1 or 2 gives 0.
  const std::pair<const char*, int16_t> ports[] = {{"COM1:", 1}, {"com2:", 2}, {"COM2:", 2}, {"COM0:", 0}, {"COM3:", 0}};
  for (auto [text, port] : ports) EXPECT_EQ(PortFor(text), port) << text;
}

TEST_F(DoorTest, DropFileFillsTheCallerRecordAndTheSession) {
  writeDoorFiles({{1, "COM2:"},
                  {2, "9600"},
                  {5, "19200"},
                  {10, std::string(40, 'N')},
                  {19, "30"},
                  {46, "7"},
                  {47, "2"},
                  // A line longer than 79 characters still counts as one line.
                  {30, std::string(100, 'x')}});
  Door& d = makeDoor();
  ReadDoorConfiguration(d);
  ReadDropFile(d);
  // This reads the caller record, so it must come after ReadDropFile has filled it.
  DeriveLineSettings(d.caller, d.session);
  EXPECT_EQ(d.session.port, 2);
  EXPECT_EQ(d.session.transferRate, 400);
  EXPECT_EQ(d.session.speedCode, 8);
  EXPECT_EQ(d.caller.Get("name"), std::string(36, 'N'));
  EXPECT_EQ(d.caller.Get("where"), "Leeds, UK");
  EXPECT_EQ(d.caller.Get("security"), "10");
  EXPECT_EQ(d.caller.Get("transfer method"), "Z");
  EXPECT_EQ(d.caller.Get("b/day"), "01/02/70");
  EXPECT_EQ(d.session.timeLeft, 30);
  // 30 minutes of 60 seconds at 18.2 timer ticks a second: 30 * 1092 = 32760.
  EXPECT_EQ(d.session.timeLeftTicks, 32760);
  EXPECT_EQ(d.session.maxFilesPerDay, 7);
  EXPECT_EQ(d.session.filesToday, 2);
  // Trailing blanks go from the drive letter; the directory stays as written.
  EXPECT_EQ(d.session.cdDrive, "D");
  EXPECT_EQ(d.session.doorDirectory, "C:\\DOOR\\");
  EXPECT_TRUE(d.session.operatorNotes.empty());
}

TEST_F(DoorTest, ShortDropFileWithoutFinalLineEnd) {
  writeFile("door.sys", "com1:\r\n2400\r\n7\r\n1\r\n4800");
  Door& d = makeDoor();
  ReadDropFile(d);
  DeriveLineSettings(d.caller, d.session);
  EXPECT_EQ(d.session.port, 1);
  EXPECT_EQ(d.session.speedCode, 6) << "the last line counts even without its line end";
  EXPECT_EQ(d.session.dataBits, 7);
  EXPECT_EQ(d.session.parity, 2);
  EXPECT_EQ(d.session.timeLeftTicks, 0);
}

TEST_F(DoorTest, EntryLogLineAndAppending) {
  writeDoorFiles({{10, std::string(36, 'A')}, {15, "12345"}});
  Door& d = makeDoor();
  ReadDropFile(d);
  d.session.today = "12/21/26";
  std::string entry = EntryLogLine(d);
  EXPECT_EQ(entry, std::string(36, 'A') + " Entered Marvoth at  12/21/26 Sec=12345");
  // The longest name the record keeps, 36 characters, plus 34 of fixed text and date and 5 of
  // security level makes 75.
  EXPECT_LE(entry.size(), kLogLineChars);
  AppendLogLine(d, entry);
  // The second append must keep the first line and cut its own text to 79 characters before adding
  // the line end.
  AppendLogLine(d, std::string(100, '-'));
  EXPECT_EQ(readFile("marvoth.log"), entry + "\r\n" + std::string(79, '-') + "\r\n");
}

}  // namespace
}  // namespace mv::test
