#include "door/session/line_settings.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "line/text/text_numbers.h"
#include "platform/runtime/values.h"

namespace mv {

namespace {

struct ConnectRow {
  std::string_view baud;
  int16_t pacingMillis;
  int16_t transferRate;
  std::string_view speedText;
};

constexpr std::array<ConnectRow, 3> kConnectRows{{
    {"1200", 225, 100, "1200 baud"},
    {"2400", 200, 200, "2400 baud"},
    {"9600", 50, 400, "9600 baud"},
}};
constexpr size_t kFallbackRow = 1;  // 2400

struct SpeedRow {
  std::string_view baudRate;
  int16_t code;
};

// Code 10 programs 57600 baud; the text boards wrote for it is "56000".
constexpr std::array<SpeedRow, 7> kSpeedRows{{
    {"1200", 4}, {"2400", 5}, {"4800", 6}, {"9600", 7}, {"19200", 8}, {"38400", 9}, {"56000", 10}}};

// The serial driver's rate of each speed code 0..10.
constexpr std::array<uint32_t, 11> kDriverRates{110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600};

// A connect speed written as a whole number above 0 (blanks around it allowed).
bool positiveNumber(std::string_view text, uint32_t& value) {
  size_t a = text.find_first_not_of(' ');
  size_t b = text.find_last_not_of(' ');
  if (a == std::string_view::npos) return false;
  text = text.substr(a, b - a + 1);
  if (text.size() > 9) return false;
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
  }
  if (v == 0) return false;
  value = v;
  return true;
}

}  // namespace

void DeriveFromConnectSpeed(const std::string& baud, DoorSession& s) {
  for (const ConnectRow& row : kConnectRows) {
    if (vpc::textEquals(baud, row.baud)) {
      s.pacingMillis = row.pacingMillis;
      s.transferRate = row.transferRate;
      s.speedText = row.speedText;
      return;
    }
  }
  // Boards of today write 19200 up to 115200 and more here. Without a transfer rate every
  // estimate would divide by zero, so any other speed gets a tenth of itself in bytes per
  // second, with the pacing of the next listed speed at or above it.
  uint32_t n = 0;
  if (positiveNumber(baud, n)) {
    s.transferRate = int16_t(n / 10 == 0 ? 1 : n / 10 > 32767 ? 32767 : n / 10);
    s.pacingMillis = n <= 1200 ? 225 : n <= 2400 ? 200 : n <= 9600 ? 50 : 0;
    s.speedText = std::to_string(n) + " baud";
    return;
  }
  const ConnectRow& row = kConnectRows[kFallbackRow];
  s.pacingMillis = row.pacingMillis;
  s.transferRate = row.transferRate;
  s.speedText = row.speedText;
  s.operatorNotes.push_back("Connect speed \"" + baud + "\" is not a number: 2400 assumed");
}

int16_t SpeedCodeFor(const std::string& baudRate) {
  for (const SpeedRow& row : kSpeedRows)
    if (vpc::textEquals(baudRate, row.baudRate)) return row.code;
  // Boards today write port rates the table lacks (57600, 115200). Code 0 would program the
  // port to 110 baud; the fastest rate the driver has at or below the given one serves instead.
  uint32_t n = 0;
  if (positiveNumber(baudRate, n)) {
    int16_t code = 0;
    for (int16_t c = 0; c < int16_t(kDriverRates.size()); ++c)
      if (kDriverRates[size_t(c)] <= n) code = c;
    return code;
  }
  return 0;
}

void DeriveLineFormat(const std::string& dataBits, DoorSession& s) {
  if (vpc::textEquals(dataBits, "7")) {
    s.dataBits = 7;
    s.parity = 2;  // even
  } else {
    // "8", and anything else: a line format every modem and socket understands.
    s.dataBits = 8;
    s.parity = 0;
  }
  s.stopBits = 1;
}

int16_t PortFor(const std::string& comm) {
  if (vpc::textEquals(comm, "com1:")) return 1;
  if (vpc::textEquals(comm, "com2:")) return 2;
  return 0;
}

void DeriveLineSettings(const CallInfo& caller, DoorSession& s) {
  DeriveFromConnectSpeed(caller.Get("baud"), s);
  s.speedCode = SpeedCodeFor(caller.Get("baud rate"));
  DeriveLineFormat(caller.Get("data bits"), s);
  s.port = PortFor(caller.Get("comm?"));

  std::string text = s.maxFilesText;
  TextToLong(std::span<const char>(text.c_str(), text.size() + 1), 1, s.maxFilesPerDay);
  text = s.filesTodayText;
  TextToLong(std::span<const char>(text.c_str(), text.size() + 1), 1, s.filesToday);
  text = caller.Get("time left");
  TextToInt(std::span<const char>(text.c_str(), text.size() + 1), 1, s.timeLeft);
  s.timeLeftTicks = vpc::storeLong(double(s.timeLeft) * 60 * kTicksPerSecond);
}

}  // namespace mv
