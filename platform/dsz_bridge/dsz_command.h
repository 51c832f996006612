#pragma once
// The command tail a DOS program gives its protocol driver, DSZ style:
//   port N  speed N  handshake MODE  sz|sb|sx  FILE... | @LIST
// Keywords and protocol letters are case-blind; the words after the protocol letters are DOS
// paths, a word starting with "@" a DOS path of a file that lists one path per line.
#include <string>
#include <vector>

namespace vpc {

enum class DszProtocol { kZmodem, kYmodem, kXmodem };

// One word of the tail after the protocol letters.
struct DszItem {
  bool isList = false;
  std::string path;  // without the "@"
  friend bool operator==(const DszItem&, const DszItem&) = default;
};

struct DszCommand {
  int port = 1;  // COM port, 1..4
  long speed = 0;
  std::string handshake;
  DszProtocol protocol = DszProtocol::kZmodem;
  std::vector<DszItem> items;  // in order
  friend bool operator==(const DszCommand&, const DszCommand&) = default;
};

// Parses the tail. Returns an empty text on success,
// else what is wrong (the transfer then fails without sending anything).
std::string parseDszTail(const std::string& tail, DszCommand& out);

}  // namespace vpc
