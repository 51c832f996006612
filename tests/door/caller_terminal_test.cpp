// What the launcher makes of the caller's terminal before the door starts: the sysop's options
// and door.sys line 20.
#include "door/launch/caller_terminal.h"

#include <gtest/gtest.h>

#include "door/launch/caller_line.h"
#include "tests/temp_files.h"

namespace mv {
namespace {

using Clear = vpc::TerminalOptions::Clear;
using Charset = vpc::TerminalOptions::Charset;

// door.sys with `graphics` on line 20 (or only `lines` lines).
std::string dropFile(const std::string& graphics, size_t lines = 52, const std::string& end = "\r\n") {
  std::string text;
  for (size_t n = 1; n <= lines; ++n) text += (n == 1 ? "COM1:" : n == 20 ? graphics : std::to_string(n)) + end;
  return text;
}

TEST(CallerTerminal, OptionsAndTheDropFileChoose) {
  const struct {
    const char* what;
    std::string doorSys;  // empty: no door.sys
    // Taken in order, a later option replacing an earlier one of its kind: utf-8 then cp437 gives
    // kCp437, and --ansi then --no-ansi gives kFormFeed.
    std::vector<std::string> options;
    vpc::TerminalOptions want;
  } cases[] = {
      {"GR", dropFile("GR"), {}, {Clear::kAnsi, Charset::kByTerminalType}},
      {"gr with blanks, LF only", dropFile(" gr ", 52, "\n"), {},
       {Clear::kAnsi, Charset::kByTerminalType}},
      {"NG", dropFile("NG"), {}, {Clear::kByTerminalType, Charset::kByTerminalType}},
      {"7E", dropFile("7E"), {}, {Clear::kByTerminalType, Charset::kByTerminalType}},
      {"a drop file of 19 lines", dropFile("GR", 19), {}, {Clear::kByTerminalType, Charset::kByTerminalType}},
      {"no drop file", "", {}, {Clear::kByTerminalType, Charset::kByTerminalType}},
      {"--ansi over NG", dropFile("NG"), {"--ansi"}, {Clear::kAnsi, Charset::kByTerminalType}},
      {"--no-ansi over GR", dropFile("GR"), {"--no-ansi"}, {Clear::kFormFeed, Charset::kByTerminalType}},
      {"--charset=utf-8", dropFile("GR"), {"--charset=utf-8"}, {Clear::kAnsi, Charset::kUtf8}},
      {"the last option counts", dropFile("GR"), {"--charset=utf-8", "--charset=cp437", "--ansi", "--no-ansi"},
       {Clear::kFormFeed, Charset::kCp437}},
  };
  // Directory, settings and config are made afresh for each case, so no drop file or option
  // carries over to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vpc::test::TempDir dir("caller_terminal");
    if (!c.doorSys.empty()) vpc::test::spill(dir.root / "DOOR.SYS", c.doorSys);
    TerminalSettings settings;
    vpc::VpcConfig config;
    std::vector<std::string> args = c.options;
    // The drop file is looked for through the config alone, so the directory holding it has to be
    // given as drive C:.
    args.push_back("--drive=C:" + dir.root.string());
    // The launcher's parser hands the terminal options to this callback, which gathers them in
    // `settings` apart from the config.
    auto extra = [&](const std::string& name, const std::string& value, std::string& error) {
      return takeTerminalOption(name, value, error, settings);
    };
    ASSERT_TRUE(vpc::parseLauncherOptions(args, config, extra).ok);
    // The drop file can be asked only after parsing, when the config knows the drive. Its answer
    // counts where no option chose: GR alone gives kAnsi, but with --no-ansi the result is
    // kFormFeed, which also differs from the kByTerminalType that NG gives.
    EXPECT_EQ(terminalOptionsFor(settings, dropFileSaysGraphics(config)), c.want);
  }
}

TEST(CallerTerminal, BadOptionsAreNamed) {
  // One unknown value, one value left out, and two switches given a value they do not take.
  for (const char* bad : {"--charset=latin1", "--charset", "--ansi=yes", "--no-ansi=1"}) {
    TerminalSettings settings;
    vpc::VpcConfig config;
    auto extra = [&](const std::string& name, const std::string& value, std::string& error) {
      return takeTerminalOption(name, value, error, settings);
    };
    vpc::ParseOutcome r = vpc::parseLauncherOptions({bad}, config, extra);
    EXPECT_FALSE(r.ok) << bad;
    // The message has to name the option without its value: "--ansi=yes" is looked for as
    // "--ansi". Where there is no "=", find gives npos and substr keeps the whole text.
    EXPECT_NE(r.message.find(std::string(bad).substr(0, std::string(bad).find('='))), std::string::npos) << r.message;
  }
}

}  // namespace
}  // namespace mv
