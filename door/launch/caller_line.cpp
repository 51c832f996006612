#include "door/launch/caller_line.h"

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "platform/config/dos_settings.h"
#include "platform/dos/dos_config.h"
#include "platform/dos/drive_map.h"

namespace mv {

namespace {

std::string trimmed(std::string s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  // For two blanks, "COM2:" and a CR, a is 2 and the last kept character is at 6, so 6 - 2 + 1 = 5
  // characters remain.
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::string lower(std::string s) {
  // tolower is undefined for a negative char, hence the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool lineFromDoor32(const std::string& path, std::string& line, bool& telnet, std::string& error) {
  std::ifstream in(path);
  std::string type, handle;
  if (!in || !std::getline(in, type)) {
    error = "cannot read door32 file '" + path + "'";
    return false;
  }
  // Not checked here: type 0 needs no second line, and types 1 and 2 refuse an empty handle below.
  std::getline(in, handle);
  type = trimmed(type);
  handle = trimmed(handle);
  if (type == "0") {
    line = "stdio";
    telnet = false;
    return true;
  }
  // A descriptor number the line option takes too (at most 65535), so a bad one is blamed on
  // this file.
  if ((type == "1" || type == "2") && !handle.empty() && handle.size() < 6 &&
      handle.find_first_not_of("0123456789") == std::string::npos && std::stol(handle) <= 65535) {
    // The handle is one to five digits by now; the length was tested before std::stol, which
    // therefore could not go out of range. 70000 has been refused.
    line = "fd:" + handle;
    telnet = type == "2";
    return true;
  }
  error = path + ": expected comm type 0, 1 or 2 and a descriptor number";
  return false;
}

namespace {

// The first `count` lines of door.sys, found through the same case-blind DOS lookup as the door
// uses, on the door's drive C:; fewer when the file is shorter, none when it is missing.
std::vector<std::string> dropFileLines(const vpc::VpcConfig& config, size_t count, std::string& hostPath) {
  vpc::DosConfig dos = vpc::dosConfigFrom(config);
  // Only C: is looked at: the other drives (a disc image among them) are the virtual PC's to open.
  std::erase_if(dos.drives, [](const auto& d) { return d.first != 'C'; });
  vpc::DriveMap drives(dos.drives, 'C');
  vpc::ResolvedPath p;
  hostPath.clear();
  std::vector<std::string> lines;
  if (drives.resolve("C:\\DOOR.SYS", vpc::PathWant::kExisting, p) != vpc::DosError::kNone || p.isDirectory)
    return lines;
  hostPath = p.hostPath;
  std::ifstream in(p.hostPath);
  for (std::string line; lines.size() < count && std::getline(in, line);) lines.push_back(trimmed(line));
  return lines;
}

constexpr size_t kGraphicsLine = 20;

}  // namespace

int dropFilePortIndex(const vpc::VpcConfig& config, std::string& hostPath) {
  std::vector<std::string> lines = dropFileLines(config, 1, hostPath);
  return !lines.empty() && lower(lines[0]) == "com2:" ? 1 : 0;
}

bool dropFileSaysGraphics(const vpc::VpcConfig& config) {
  std::string hostPath;
  std::vector<std::string> lines = dropFileLines(config, kGraphicsLine, hostPath);
  return lines.size() == kGraphicsLine && lower(lines.back()) == "gr";
}

}  // namespace mv
