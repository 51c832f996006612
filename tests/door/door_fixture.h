#pragma once
// The door on a virtual PC for tests: the manual clock, DOS with drive C: on a fresh temporary
// directory (the door's current directory), COM1 on a scripted caller and the test screen. The
// caller reacts to what the door sends: once the wire shows a text, it types keys, the operator
// presses a key, the carrier drops or the test looks around.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/door_flow.h"
#include "line/clock/countdown_timers.h"
#include "line/serial/serial_calls.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_file_io.h"
#include "platform/host/loopback_modem.h"
#include "platform/machine/machine.h"
#include "platform/pic/pic8259.h"
#include "platform/screen/screen.h"
#include "platform/screen/test_backend.h"
#include "platform/tick/tick.h"
#include "platform/uart/uart8250.h"

namespace mv::test {

namespace fs = std::filesystem;

// Time the caller takes to answer: after the door's flush of waiting input.
constexpr uint64_t kAnswerMicros = 500000;

class ScriptedCaller : public vpc::HostLine {
 public:
  struct Step {
    std::string waitFor;  // empty: at once
    std::string type;
    std::optional<vpc::KeyEvent> operatorKey;
    bool dropCarrier = false;
    std::function<void()> look;
  };

  explicit ScriptedCaller(vpc::TestScreenBackend& keys) : keys_(keys) {}

  ScriptedCaller& after(std::string waitFor, std::string type) {
    steps_.push_back(Step{std::move(waitFor), std::move(type), std::nullopt, false, {}});
    return *this;
  }
  ScriptedCaller& operatorKeyAfter(std::string waitFor, vpc::KeyEvent key) {
    steps_.push_back(Step{std::move(waitFor), {}, key, false, {}});
    return *this;
  }
  ScriptedCaller& hangUpAfter(std::string waitFor) {
    steps_.push_back(Step{std::move(waitFor), {}, std::nullopt, true, {}});
    return *this;
  }
  ScriptedCaller& lookAfter(std::string waitFor, std::function<void()> look) {
    steps_.push_back(Step{std::move(waitFor), {}, std::nullopt, false, std::move(look)});
    return *this;
  }

  const std::string& wire() const { return wire_; }
  bool scriptDone() const { return next_ == steps_.size(); }
  vpc::LoopbackModem& modem() { return modem_; }
  // Machine time of the last byte the caller typed.
  uint64_t lastTypedAt() const { return lastTypedAt_; }

  bool receiveReady() override { return modem_.receiveReady(); }
  uint8_t receiveByte() override { return modem_.receiveByte(); }
  bool transmitReady() override { return modem_.transmitReady(); }
  void transmitByte(uint8_t b) override {
    modem_.transmitByte(b);
    wire_.push_back(char(b));
    play();
  }
  vpc::ModemLines modemLines() override { return modem_.modemLines(); }
  void setLineSettings(const vpc::LineSettings& s) override { modem_.setLineSettings(s); }
  void update(uint64_t now) override {
    now_ = now;
    modem_.update(now);
    play();
  }
  std::optional<uint64_t> nextEventMicros() const override { return modem_.nextEventMicros(); }

 private:
  void play() {
    while (next_ < steps_.size()) {
      Step& s = steps_[next_];
      if (!s.waitFor.empty()) {
        size_t at = wire_.find(s.waitFor, matchFrom_);
        if (at == std::string::npos) return;
        matchFrom_ = at + s.waitFor.size();
      }
      ++next_;
      uint64_t when = now_ + kAnswerMicros;
      if (!s.type.empty()) {
        modem_.injectAt(when, s.type);
        lastTypedAt_ = when;
      }
      if (s.operatorKey) keys_.scheduleKey(when, *s.operatorKey);
      if (s.dropCarrier) modem_.setCarrier(false);
      if (s.look) s.look();
    }
  }

  vpc::TestScreenBackend& keys_;
  vpc::LoopbackModem modem_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  size_t matchFrom_ = 0;
  std::string wire_;
  uint64_t now_ = 0;
  uint64_t lastTypedAt_ = 0;
};

// door.sys as a board writes it: 52 lines, each ending in CR LF; `lines` replaces some of them.
inline std::string DropFile(const std::map<int, std::string>& lines = {}) {
  std::map<int, std::string> v = {
      {1, "COM1:"},  {2, "2400"},        {3, "8"},          {4, "1"},        {5, "19200"},
      {10, "Ada Caller"}, {11, "Leeds, UK"}, {12, "555-0100"}, {14, "SECRET"}, {15, "10"},
      {19, "30"},    {21, "23"},         {27, "Z"},         {32, "01/02/70"}, {46, "5"},
      {47, "0"}};
  for (const auto& [n, text] : lines) v[n] = text;
  std::string out;
  for (int n = 1; n <= 52; ++n) out += (v.count(n) ? v[n] : std::string("0")) + "\r\n";
  return out;
}

// The host's data calls, with reads that fail (an I/O error) while `failReads` is set, and
// writes that fail as on a full disk once `writeBudget` bytes are written.
struct FailingReads : vpc::HostFileIo {
  bool failReads = false;
  int64_t writeBudget = -1;  // negative: no limit
  bool mayMap() const override { return false; }  // every read comes here
  ssize_t pread(int fd, void* buf, size_t n, off_t at) override {
    if (failReads) return errno = EIO, -1;
    return vpc::HostFileIo::pread(fd, buf, n, at);
  }
  ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) override {
    if (writeBudget < 0) return vpc::HostFileIo::pwrite(fd, buf, n, at);
    if (writeBudget == 0) return errno = ENOSPC, -1;
    size_t now = std::min<size_t>(n, size_t(writeBudget));
    writeBudget -= int64_t(now);
    return vpc::HostFileIo::pwrite(fd, buf, now, at);
  }
};

// Drive D:'s directory in the CD's scratch tree.
inline const char* const kCdDirectory = "srv/cd/d";

struct DoorTest : ::testing::Test {
  DoorTest() {
    com1.attachLine(&caller);
    com2.attachLine(&modem2);
    // The screen driver's child-program service runs programs through DOS exec, as on the PC.
    screen.setChildRunner([this](std::string_view name, std::string_view tail) {
      return uint16_t(dos.exec(std::string(name), std::string(tail)));
    });
  }
  ~DoorTest() override {
    door.reset();
    com1.attachLine(nullptr);
    com2.attachLine(nullptr);
    fs::remove_all(dir);
    fs::remove_all(cdTree(dir));
  }

  // The door's current directory, made empty before DOS maps drive C: onto it. The process id
  // keeps two suites run at once (a plain and a sanitizer build) out of each other's files.
  static fs::path freshDir() {
    fs::path d = fs::path(::testing::TempDir()) /
                 ("door_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }
  // The scratch tree that holds drive D: beside the door's directory `d`.
  static fs::path cdTree(const fs::path& d) { return d.string() + "-cd"; }
  vpc::DosConfig dosConfig(const fs::path& d) {
    vpc::DosConfig c;
    c.drives['C'] = vpc::DosDrive{d.string(), false};
    // The CD, read-only and deep in a scratch tree of its own: a path that climbed out of it
    // would still land among the test's own files.
    fs::create_directories(cdTree(d) / kCdDirectory);
    c.drives['D'] = vpc::DosDrive{(cdTree(d) / kCdDirectory).string(), true};
    c.fileIo = &io;
    // The protocol driver: whatever the test puts in `driver`; none means it is not there.
    c.builtins["dsz.com"] = [this](const vpc::ChildRun& run, uint8_t& code) {
      return driver ? driver(run, code) : vpc::DosError::kFileNotFound;
    };
    return c;
  }

  void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string readFile(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) { return fs::exists(dir / name); }

  // The door's files: configuration, drop file, the six text screens, userinfo.dat.
  void writeDoorFiles(const std::map<int, std::string>& dropLines = {}) {
    writeFile("marvoth.cfg", "D  \r\nC:\\DOOR\\\r\n");
    writeFile("door.sys", DropFile(dropLines));
    writeFile("logo.txt", "LOGO\r\n");
    writeFile("menu.txt", "MENU\r\n");
    writeFile("help.txt", "HELP 1\r\nHELP 2\r\n");
    writeFile("info.txt", "INFO\r\n");
    writeFile("category.txt", "CATEGORY\r\n");
    writeFile("goodbye.txt", "BYE\r\n");
    std::string userinfo;
    for (int n = 1; n <= 20; ++n) userinfo += "value " + std::to_string(n) + "\r\n";
    writeFile("userinfo.dat", userinfo);
  }

  Door& makeDoor() {
    door = std::make_unique<Door>(machine, dos, screen);
    return *door;
  }
  int runDoor() { return DoorMain(door ? *door : makeDoor()); }
  // A door with its timers and line up, as after its start steps, for one flow at a time.
  Door& openDoor() {
    Door& d = makeDoor();
    d.screen.SetGraphicsMode();
    d.session.port = 1;
    InstallTimers(d.timers);
    SetTimer(d.timers, kTimeLeftTimer, 32760);
    SetTimer(d.timers, kInactivityTimer, kInactivityTicks);
    InstallSerialDriver(d.serial);
    InitPort(machine, 1, 10, 0, 8, 1);
    return d;
  }

  uint64_t ticksNow() { return clock.nowMicros() * 182 / 10000000; }

  fs::path dir = freshDir();
  FailingReads io;
  vpc::BuiltinProgram driver;
  vpc::ManualClock clock;
  vpc::Machine machine{clock};
  vpc::PicPair pic{machine};
  vpc::TickGenerator tick{machine, pic};
  vpc::Dos dos{machine, dosConfig(dir)};
  vpc::TestScreenBackend* keys = new vpc::TestScreenBackend;
  vpc::Screen screen{machine, std::unique_ptr<vpc::ScreenBackend>(keys)};
  ScriptedCaller caller{*keys};
  vpc::LoopbackModem modem2;
  vpc::Uart8250 com1{machine, pic, 0x3F8, 4};
  vpc::Uart8250 com2{machine, pic, 0x2F8, 3};
  std::unique_ptr<Door> door;
};

// What the door composes as a line end: CR and LF, each followed by a NUL.
inline const std::string kLineEnd("\r\0\n\0", 4);

}  // namespace mv::test
