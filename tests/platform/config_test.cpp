/*
 * Checks how settings written as text become a VpcConfig, and how mistakes are reported.
 * parseLineSpec handles a single line description and returns an error text, empty on success.
 * parseLauncherOptions takes the whole argument list, reads a config file where one is named, and
 * returns an outcome with a message. A program can add options of its own through a callback.
 */
#include "platform/config/vpc_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace vpc {
namespace {

TEST(ConfigTest, LineSpecs) {
  struct Case {
    const char* text;
    bool ok;
    LineSpec::Kind kind;
  };
  // A socket is stored as a plain descriptor, so it shares Kind::Fd. Port 70000 is refused because
  // it does not fit 16 bits, and stdio does not accept the telnet suffix.
  const Case cases[] = {
      {"stdio", true, LineSpec::Kind::Stdio},         {"none", true, LineSpec::Kind::None},
      {"fd:5", true, LineSpec::Kind::Fd},             {"socket:7,telnet", true, LineSpec::Kind::Fd},
      {"connect:127.0.0.1:2323", true, LineSpec::Kind::Connect},
      {"listen:0", true, LineSpec::Kind::Listen},     {"serial:/dev/ttyS0", true, LineSpec::Kind::Serial},
      {"fd:", false, {}},                             {"fd:x", false, {}},
      {"listen:70000", false, {}},                    {"connect:host", false, {}},
      {"modem", false, {}},                           {"stdio,telnet", false, {}},
      {"serial:", false, {}},
  };
  for (const Case& c : cases) {
    LineSpec s;
    std::string err = parseLineSpec(c.text, s);
    EXPECT_EQ(err.empty(), c.ok) << c.text << ": " << err;
    // The kind is compared for accepted texts only; refused rows carry a placeholder.
    if (c.ok) {
      EXPECT_EQ(s.kind, c.kind) << c.text;
    }
  }
  LineSpec s;
  ASSERT_EQ(parseLineSpec("socket:7,telnet", s), "");
  EXPECT_EQ(s.fd, 7);
  EXPECT_TRUE(s.telnet);
  ASSERT_EQ(parseLineSpec("connect:localhost:2323", s), "");
  EXPECT_EQ(s.host, "localhost");
  EXPECT_EQ(s.port, 2323);
}

TEST(ConfigTest, OptionsAndConfigFile) {
  std::string path = ::testing::TempDir() + "vpc_config_test.conf";
  {
    std::ofstream f(path);
    // The program line holds two equals signs: the first ends the key, the second parts the DOS
    // name from the host command, which is then split at blanks.
    f << "# a comment\ncom2 = listen:2323\ndrive = D:/srv/cdrom,ro\nprogram = dsz.com = /usr/bin/bridge --quiet\n"
         "memory = 512\n";
  }
  VpcConfig c;
  // The file sets memory to 512 and the later option sets 256, which is the value that must
  // remain.
  ParseOutcome r = parseLauncherOptions({"--config=" + path, "--memory=256", "--pacing", "--screen=headless:/tmp/s"}, c);
  ASSERT_TRUE(r.ok) << r.message;
  // The array counts from 0, so com2 is element 1.
  EXPECT_EQ(c.com[1].kind, LineSpec::Kind::Listen);
  EXPECT_EQ(c.com[1].port, 2323);
  ASSERT_EQ(c.drives.size(), 1u);
  EXPECT_EQ(c.drives[0], (DriveSpec{'D', "/srv/cdrom", true}));
  ASSERT_EQ(c.programs.size(), 1u);
  EXPECT_EQ(c.programs[0].dosName, "dsz.com");
  EXPECT_EQ(c.programs[0].argv, (std::vector<std::string>{"/usr/bin/bridge", "--quiet"}));
  EXPECT_EQ(c.memoryKB, 256);
  EXPECT_TRUE(c.pacing);
  EXPECT_EQ(c.screen.kind, ScreenSpec::Kind::Headless);
  EXPECT_EQ(c.screen.snapshotPath, "/tmp/s");
  std::remove(path.c_str());
}

TEST(ConfigTest, ErrorsNameTheOptionOrFile) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  const Case cases[] = {
      {{"--memory=700"}, "--memory"},
      {{"--bogus"}, "--bogus"},
      {{"--com5=stdio"}, "--com5"},
      {{"--drive=cdrom"}, "--drive"},
      {{"--config=/nonexistent/vpc.conf"}, "/nonexistent/vpc.conf"},
      {{"plain"}, "plain"},
  };
  for (const Case& c : cases) {
    VpcConfig cfg;
    ParseOutcome r = parseLauncherOptions(c.args, cfg);
    EXPECT_FALSE(r.ok) << c.args[0];
    EXPECT_NE(r.message.find(c.mentions), std::string::npos) << r.message;
  }
}

TEST(ConfigTest, ExtraOptionsOfAProgram) {
  VpcConfig c;
  std::string door32;
  // Returning false leaves an option unknown. Returning true claims it, but a text put in error
  // still makes the whole parse fail and appears in its message.
  auto extra = [&](const std::string& name, const std::string& value, std::string& error) {
    if (name != "door32") return false;
    if (value.empty()) error = "needs a file";
    door32 = value;
    return true;
  };
  EXPECT_TRUE(parseLauncherOptions({"--door32=/tmp/door32.sys"}, c, extra).ok);
  EXPECT_EQ(door32, "/tmp/door32.sys");
  // Without an equals sign the callback gets an empty value.
  ParseOutcome r = parseLauncherOptions({"--door32"}, c, extra);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("needs a file"), std::string::npos);
}

}  // namespace
}  // namespace vpc
