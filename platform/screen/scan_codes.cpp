/*
 * Turns typed characters, function key numbers and key names into key events of scan code and
 * character. Characters go through a table indexed from 20h, names through a list of fixed keys
 * and then the F-number path. Input with no match gives an empty event or no value, not an error.
 */
#include "platform/screen/scan_codes.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vpc {

namespace {

// Scan codes of the printable characters 20h-7Eh (shifted and unshifted share a key).
constexpr uint8_t kPrintable[95] = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0-9:;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @A-O
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // P-Z[\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `a-o
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41};     // p-z{|}~

struct Named {
  const char* name;
  KeyEvent key;
};
// Names stand in lower case because keyByName() lowers its input before comparing; two spellings
// may share one key.
constexpr Named kNames[] = {
    {"esc", {kScanEscape, kCharEscape}},   {"escape", {kScanEscape, kCharEscape}},
    {"enter", {kScanEnter, kCharEnter}},   {"return", {kScanEnter, kCharEnter}},
    {"tab", {kScanTab, kCharTab}},         {"backspace", {kScanBackspace, kCharBackspace}},
    {"bksp", {kScanBackspace, kCharBackspace}}, {"space", {kScanSpace, ' '}},
    {"up", {kScanUp, 0}},                  {"down", {kScanDown, 0}},
    {"left", {kScanLeft, 0}},              {"right", {kScanRight, 0}},
    {"home", {kScanHome, 0}},              {"end", {kScanEnd, 0}},
    {"pgup", {kScanPageUp, 0}},            {"pgdn", {kScanPageDown, 0}},
    {"ins", {kScanInsert, 0}},             {"del", {kScanDelete, 0}},
};

}  // namespace

KeyEvent keyForChar(uint8_t ch) {
  switch (ch) {
    case kCharBackspace: return {kScanBackspace, ch};
    case kCharTab: return {kScanTab, ch};
    case kCharEnter: return {kScanEnter, ch};
    case kCharEscape: return {kScanEscape, ch};
    default: break;
  }
  // The switch has already taken 8, 9 and 13, so Ctrl-H, Ctrl-I and Ctrl-M come out as Backspace,
  // Tab and Enter. Ctrl-C (3) looks up 'c' at index 67 and gives scan 46 with character 3.
  if (ch >= 1 && ch <= 26) return {kPrintable['a' + ch - 1 - 0x20], ch};  // Ctrl-letter
  if (ch >= 0x20 && ch < 0x7F) return {kPrintable[ch - 0x20], ch};
  // Characters beyond ASCII come from the keypad's Alt entry: no key of their own.
  return {0, ch};
}

KeyEvent functionKey(int n) {
  // F10 is 59 + 9 = 68; F11 and F12 do not follow on from there, so they need their own cases.
  if (n >= 1 && n <= 10) return {uint8_t(kScanF1 + n - 1), 0};
  if (n == 11) return {kScanF11, 0};
  if (n == 12) return {kScanF12, 0};
  return {};
}

std::optional<KeyEvent> keyByName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
  for (const Named& n : kNames)
    if (lower == n.name) return n.key;
  // At most two digits reach stoi, so it cannot overflow. "f01" gives F1, while "f0" and "f13" get
  // an empty event and end as nullopt.
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' && std::all_of(lower.begin() + 1, lower.end(), ::isdigit)) {
    KeyEvent k = functionKey(std::stoi(lower.substr(1)));
    if (!k.none()) return k;
  }
  return std::nullopt;
}

}  // namespace vpc
