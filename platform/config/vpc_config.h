#pragma once
// How a program's virtual PC is put together: which COM port is attached to which host line, the
// DOS drives, the host programs behind DOS program names, memory, pacing and the local screen.
// Set by the launcher's options and/or a small config file; the DOS programs never see it.
//
// Options (the config file takes the same keys as "key = value" lines, # starts a comment):
//   --com1=LINE .. --com4=LINE   none | stdio | fd:N | socket:N[,telnet] | connect:HOST:PORT[,telnet]
//                                | listen:PORT | serial:DEVICE
//   --drive=X:DIR[,ro]           map drive X to a host directory (C: is the working directory)
//   --drive=X:IMAGE[,ro]         drive X is an ISO 9660 image file or CD-ROM device (read-only)
//   --program=NAME=COMMAND ...   run host COMMAND (words split on blanks) for DOS program NAME
//   --memory=KB                  conventional memory, 64..640
//   --pacing / --no-pacing       pace the UART transmitter at the programmed rate
//   --screen=auto|ncurses|headless[:SNAPSHOT]
//   --idle / --no-idle           idle detection (on by default)
//   --config=FILE                read these settings from FILE (later options override it)
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/line_spec.h"

namespace vpc {

struct DriveSpec {
  char letter = 'C';
  std::string hostDir;
  bool readOnly = false;
  friend bool operator==(const DriveSpec&, const DriveSpec&) = default;
};

struct ProgramSpec {
  std::string dosName;            // e.g. "dsz.com", matched case-blind
  std::vector<std::string> argv;  // host program and leading arguments
  friend bool operator==(const ProgramSpec&, const ProgramSpec&) = default;
};

struct ScreenSpec {
  enum class Kind { Auto, Ncurses, Headless };
  Kind kind = Kind::Auto;
  std::string snapshotPath;  // headless: file the operator can watch
};

struct VpcConfig {
  std::array<LineSpec, 4> com{};
  std::vector<DriveSpec> drives;      // C: defaults to the working directory when not given
  std::vector<ProgramSpec> programs;
  int memoryKB = 640;
  bool pacing = false;
  bool idleDetection = true;
  ScreenSpec screen;
};

// Parses the text that names a line ("stdio", "listen:2323", ...). Returns an empty string on
// success, else what is wrong with it.
std::string parseLineSpec(const std::string& text, LineSpec& out);

// A program's own extra options: return true when the option (name without "--", value after
// '=' or empty) was taken; set `error` to refuse it with a message.
using ExtraOption = std::function<bool(const std::string& name, const std::string& value, std::string& error)>;

struct ParseOutcome {
  bool ok = true;
  bool help = false;
  std::string message;  // names the bad option or file
};

// Parses the launcher's arguments (argv[1..]) into `config`.
ParseOutcome parseLauncherOptions(const std::vector<std::string>& args, VpcConfig& config,
                                  const ExtraOption& extra = {});
// Reads "key = value" settings from a file.
ParseOutcome readConfigFile(const std::string& path, VpcConfig& config, const ExtraOption& extra = {});

// The usage text of the common options.
const char* launcherUsage();

// For a program's main(): parse, print the message and exit with status 2 on error (0 for --help).
VpcConfig configureOrExit(int argc, char** argv, const char* programName, const ExtraOption& extra = {},
                          const char* extraUsage = "");

}  // namespace vpc
