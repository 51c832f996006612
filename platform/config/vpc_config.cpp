/*
 * Turns command-line arguments and config files into a VpcConfig, one named setting at a time. The
 * argument loop and the file reader both split a name from its value and hand the pair to the same
 * setter, so a common key behaves alike in either place. Settings go straight into the caller's
 * config in the order they are met, so those applied before an error stay. The setter and the
 * value parsers return a message, empty on success; the two outer parsers add the option name or
 * the file and line to it.
 */
#include "platform/config/vpc_config.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vpc {

namespace {

// Takes decimal digits only, so a sign or a blank is refused. At most 9 digits pass, which keeps v
// at 999999999 or less and inside a 32-bit int. On failure out keeps its old value; applySetting()
// passes c.memoryKB directly and relies on that.
bool parseInt(const std::string& s, int lo, int hi, int& out) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks ends here, since substr() throws when it starts at npos.
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// There is no quoting: quote marks stay in the word, and a path with a blank in it becomes two
// words.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Splits "a,b" into "a" and whether ",telnet" (or another flag) follows.
bool takeFlag(std::string& text, const std::string& flag) {
  std::string suffix = "," + flag;
  // A text that is only the suffix is left alone: ",ro" stays, while "D:/data,ro" becomes
  // "D:/data".
  if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
    text.resize(text.size() - suffix.size());
    return true;
  }
  return false;
}

// The flag comes off first so that it does not end up in the path: "d:/games,ro" gives letter D,
// hostDir "/games" and readOnly. Whether the path exists is not checked here.
std::string parseDrive(std::string text, DriveSpec& out) {
  DriveSpec d;
  d.readOnly = takeFlag(text, "ro");
  // Three characters is the least that leaves something after the colon. The cast is needed
  // because isalpha() is undefined for negative char values.
  if (text.size() < 3 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0])))
    return "expected X:DIR[,ro] or X:IMAGE";
  d.letter = char(std::toupper(static_cast<unsigned char>(text[0])));
  d.hostDir = text.substr(2);
  out = d;
  return {};
}

std::string parseProgram(const std::string& text, ProgramSpec& out) {
  // The first '=' splits, so the command may hold more of them: "dsz.com=rz --mode=x" gives the
  // words "rz" and "--mode=x".
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return "expected NAME=COMMAND";
  ProgramSpec p;
  p.dosName = trim(text.substr(0, eq));
  p.argv = words(text.substr(eq + 1));
  // Catches a side that holds only blanks, which the test on eq lets through.
  if (p.dosName.empty() || p.argv.empty()) return "expected NAME=COMMAND";
  out = p;
  return {};
}

// One setting by name; shared by the command line and the config file.
std::string applySetting(const std::string& name, const std::string& value, bool hasValue, VpcConfig& c,
                         const ExtraOption& extra) {
  if (name.size() == 4 && name.compare(0, 3, "com") == 0 && name[3] >= '1' && name[3] <= '4') {
    if (!hasValue) return "needs a line";
    // The digit test above keeps the index in 0..3: com3 fills c.com[2].
    return parseLineSpec(value, c.com[size_t(name[3] - '1')]);
  }
  if (name == "drive") {
    DriveSpec d;
    std::string err = parseDrive(value, d);
    if (!err.empty()) return err;
    // One entry is kept per drive letter, and a later setting replaces it in place. parseDrive()
    // has upper-cased both letters, so "d:" and "D:" meet here.
    for (auto& existing : c.drives)
      if (existing.letter == d.letter) {
        existing = d;
        return {};
      }
    c.drives.push_back(d);
    return {};
  }
  if (name == "program") {
    ProgramSpec p;
    std::string err = parseProgram(value, p);
    if (!err.empty()) return err;
    // Unlike drives, programs are only appended, so a name given twice is in the list twice, in
    // the order given.
    c.programs.push_back(p);
    return {};
  }
  if (name == "memory") {
    if (!parseInt(value, 64, 640, c.memoryKB)) return "expected a size in KB from 64 to 640";
    return {};
  }
  if (name == "pacing" || name == "no-pacing") {
    if (hasValue) return "takes no value";
    c.pacing = name == "pacing";
    return {};
  }
  if (name == "idle" || name == "no-idle") {
    if (hasValue) return "takes no value";
    c.idleDetection = name == "idle";
    return {};
  }
  if (name == "screen") {
    std::string kind = value, snapshot;
    // The first colon splits, so a snapshot path may contain colons itself.
    if (size_t colon = value.find(':'); colon != std::string::npos) {
      kind = value.substr(0, colon);
      snapshot = value.substr(colon + 1);
    }
    if (kind == "auto") c.screen.kind = ScreenSpec::Kind::Auto;
    else if (kind == "ncurses") c.screen.kind = ScreenSpec::Kind::Ncurses;
    else if (kind == "headless") c.screen.kind = ScreenSpec::Kind::Headless;
    else return "expected auto, ncurses or headless[:SNAPSHOT]";
    if (!snapshot.empty() && c.screen.kind != ScreenSpec::Kind::Headless) return "only headless takes a snapshot file";
    // Assigned even when empty, so a later plain "headless" clears a snapshot file set earlier.
    c.screen.snapshotPath = snapshot;
    return {};
  }
  // The common names are tested first, so a program cannot redefine them. An empty err with a true
  // return is success; a message refuses the option whatever extra returned.
  if (extra) {
    std::string err;
    if (extra(name, value, err)) return err;
    if (!err.empty()) return err;
  }
  return "unknown option";
}

}  // namespace

// Fills a local LineSpec and copies it at the end: an error leaves out alone, and a success leaves
// nothing of an earlier line for that port. "connect:host:23,telnet" first loses its flag, then
// splits at the first colon into "connect" and "host:23".
std::string parseLineSpec(const std::string& textIn, LineSpec& out) {
  std::string text = trim(textIn);
  LineSpec s;
  s.telnet = takeFlag(text, "telnet");
  std::string kind = text.substr(0, text.find(':'));
  std::string rest = text.find(':') == std::string::npos ? std::string() : text.substr(text.find(':') + 1);
  if (kind == "none" && rest.empty()) {
    s.kind = LineSpec::Kind::None;
  } else if (kind == "stdio" && rest.empty()) {
    s.kind = LineSpec::Kind::Stdio;
  } else if (kind == "fd" || kind == "socket") {
    s.kind = LineSpec::Kind::Fd;
    if (!parseInt(rest, 0, 65535, s.fd)) return "expected " + kind + ":N with a descriptor number";
  } else if (kind == "connect") {
    s.kind = LineSpec::Kind::Connect;
    // The last colon marks the port, so a host with colons works: "::1:23" gives host "::1" and
    // port 23.
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || !parseInt(rest.substr(colon + 1), 1, 65535, s.port))
      return "expected connect:HOST:PORT";
    s.host = rest.substr(0, colon);
  } else if (kind == "listen") {
    s.kind = LineSpec::Kind::Listen;
    if (!parseInt(rest, 0, 65535, s.port)) return "expected listen:PORT";
  } else if (kind == "serial") {
    s.kind = LineSpec::Kind::Serial;
    if (rest.empty()) return "expected serial:DEVICE";
    s.device = rest;
  } else {
    return "unknown line '" + text + "' (none, stdio, fd:N, socket:N, connect:HOST:PORT, listen:PORT, serial:DEVICE)";
  }
  // Tested once the kind is known, so "stdio,telnet" gets this message and not the one for an
  // unknown line.
  if (s.telnet && s.kind != LineSpec::Kind::Fd && s.kind != LineSpec::Kind::Connect)
    return "only fd, socket and connect lines take ,telnet";
  out = s;
  return {};
}

ParseOutcome readConfigFile(const std::string& path, VpcConfig& config, const ExtraOption& extra) {
  std::ifstream in(path);
  if (!in) return {false, false, "cannot read config file '" + path + "'"};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A # cuts the line wherever it stands, so no value in a file can contain one.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    line = trim(line);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    // Without an '=' eq is npos and the whole line becomes the name, which lets "no-pacing" stand
    // alone.
    std::string name = trim(line.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : trim(line.substr(eq + 1));
    std::string err = applySetting(name, value, eq != std::string::npos, config, extra);
    if (!err.empty())
      return {false, false, path + ":" + std::to_string(number) + ": " + name + ": " + err};
  }
  return {};
}

ParseOutcome parseLauncherOptions(const std::vector<std::string>& args, VpcConfig& config, const ExtraOption& extra) {
  for (const std::string& arg : args) {
    // Help ends the parse at once with ok still true, so a caller has to look at help as well.
    if (arg == "-h" || arg == "--help") return {true, true, {}};
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) return {false, false, "unexpected argument '" + arg + "'"};
    size_t eq = arg.find('=');
    std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    // Handled here and not in applySetting(), so a "config" key inside a file is not followed. The
    // file is read where the option stands: "--memory=512 --config=F" lets F change the memory
    // size, the other order lets the option win.
    if (name == "config") {
      ParseOutcome r = readConfigFile(value, config, extra);
      if (!r.ok) return r;
      continue;
    }
    std::string err = applySetting(name, value, eq != std::string::npos, config, extra);
    if (!err.empty()) return {false, false, "option --" + name + ": " + err};
  }
  return {};
}

// The defaults in parentheses repeat the initial values in VpcConfig, and the memory range repeats
// the check in applySetting(); change them together.
const char* launcherUsage() {
  return "  --com1=LINE .. --com4=LINE  none | stdio | fd:N | socket:N[,telnet] | connect:HOST:PORT[,telnet]\n"
         "                              | listen:PORT | serial:DEVICE\n"
         "  --drive=X:DIR[,ro]          map a DOS drive to a host directory (C: = working directory)\n"
         "  --drive=X:IMAGE             a read-only DOS drive from an ISO 9660 image or CD-ROM device\n"
         "  --program=NAME=COMMAND      run a host command for a DOS program name\n"
         "  --memory=KB                 conventional memory, 64..640 (640)\n"
         "  --pacing | --no-pacing      pace the line at the programmed rate (off)\n"
         "  --screen=auto|ncurses|headless[:SNAPSHOT]   the local screen (auto)\n"
         "  --idle | --no-idle          sleep while the program only waits (on)\n"
         "  --config=FILE               read settings (key = value lines) from FILE\n";
}

VpcConfig configureOrExit(int argc, char** argv, const char* programName, const ExtraOption& extra,
                          const char* extraUsage) {
  VpcConfig config;
  std::vector<std::string> args(argv + 1, argv + argc);
  ParseOutcome r = parseLauncherOptions(args, config, extra);
  if (r.help) {
    std::printf("usage: %s [options]\n%s%s", programName, extraUsage, launcherUsage());
    std::exit(0);
  }
  if (!r.ok) {
    std::fprintf(stderr, "%s: %s\n", programName, r.message.c_str());
    std::exit(2);
  }
  return config;
}

}  // namespace vpc
