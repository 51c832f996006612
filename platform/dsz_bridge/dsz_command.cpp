/*
 * Reads a command tail with one index in two stages: keyword and value pairs up to the protocol
 * word, then the remaining words as files or lists. The first fault ends the parse with its
 * reason; the output may then be partly filled, so it counts only when the returned text is empty.
 */
#include "platform/dsz_bridge/dsz_command.h"

#include <cctype>
#include <charconv>

#include "platform/dos/child_program.h"

namespace vpc {

namespace {
constexpr int kLastComPort = 4;

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The whole word must be a number that fits: "12x" stops early at the "x", "-1" parses but is
// negative, and both are refused.
bool toNumber(const std::string& word, long& value) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size() && value >= 0;
}

bool protocolOf(const std::string& word, DszProtocol& p) {
  if (word == "sz") p = DszProtocol::kZmodem;
  else if (word == "sb") p = DszProtocol::kYmodem;
  else if (word == "sx") p = DszProtocol::kXmodem;
  else return false;
  return true;
}
}  // namespace

std::string parseDszTail(const std::string& tail, DszCommand& out) {
  out = DszCommand{};
  std::vector<DszItem>& items = out.items;
  std::vector<std::string> words = splitCommandTail(tail);
  size_t i = 0;
  for (; i < words.size(); ++i) {
    std::string word = lower(words[i]);
    if (protocolOf(word, out.protocol)) break;
    if (word != "port" && word != "speed" && word != "handshake") return "unknown word '" + words[i] + "'";
    if (i + 1 == words.size()) return "'" + words[i] + "' without a value";
    // Stepping i here takes the value out of the keyword scan, so in "port sz" the "sz" is a bad
    // number and not the protocol.
    const std::string& value = words[++i];
    long n = 0;
    if (word == "handshake") {
      out.handshake = lower(value);
    } else if (!toNumber(value, n)) {
      return "'" + words[i - 1] + "' needs a number, not '" + value + "'";
    } else if (word == "port") {
      if (n < 1 || n > kLastComPort) return "no COM port " + value;
      out.port = int(n);
    } else {
      out.speed = n;
    }
  }
  if (i == words.size()) return "no protocol (sz, sb or sx)";
  // Starts past the protocol word; a second "sz" from here on is a file name.
  for (++i; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word[0] == '@') {
      if (word.size() == 1) return "'@' names no list";
      items.push_back(DszItem{true, word.substr(1)});
    } else {
      items.push_back(DszItem{false, word});
    }
  }
  if (items.empty()) return "no file to send";
  return {};
}

}  // namespace vpc
