#pragma once
// The door on a fuzz target's virtual PC: DOS over the scratch directory, the clock tick, the
// test screen, and COM1 on a loopback modem that plays the caller.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "door/door.h"
#include "fuzz/fuzz_pc.h"
#include "platform/host/loopback_modem.h"
#include "platform/pic/pic8259.h"
#include "platform/screen/screen.h"
#include "platform/screen/test_backend.h"
#include "platform/tick/tick.h"
#include "platform/uart/uart8250.h"

namespace mv::fuzz {

// The caller: bytes typed at set times, and the carrier dropped at a set time.
class TypingCaller : public vpc::HostLine {
 public:
  void typeAt(uint64_t micros, std::string_view bytes) { modem_.injectAt(micros, bytes); }
  void dropCarrierAt(uint64_t micros) { dropAt_ = micros; }
  const std::string& sent() const { return modem_.sent(); }

  bool receiveReady() override { return modem_.receiveReady(); }
  uint8_t receiveByte() override { return modem_.receiveByte(); }
  bool transmitReady() override { return modem_.transmitReady(); }
  void transmitByte(uint8_t b) override { modem_.transmitByte(b); }
  vpc::ModemLines modemLines() override { return modem_.modemLines(); }
  void setLineSettings(const vpc::LineSettings& s) override { modem_.setLineSettings(s); }
  void update(uint64_t now) override {
    modem_.update(now);
    if (now >= dropAt_ && modem_.modemLines().dcd) modem_.setCarrier(false);
  }
  std::optional<uint64_t> nextEventMicros() const override {
    std::optional<uint64_t> next = modem_.nextEventMicros();
    if (dropAt_ != UINT64_MAX && (!next || dropAt_ < *next)) next = dropAt_;
    return next;
  }

 private:
  vpc::LoopbackModem modem_;
  uint64_t dropAt_ = UINT64_MAX;
};

struct DoorPc : DosPc {
  DoorPc() { com1.attachLine(&caller); }
  ~DoorPc() {
    door.reset();
    com1.attachLine(nullptr);
  }
  Door& makeDoor() {
    door = std::make_unique<Door>(machine, *dos, screen);
    return *door;
  }

  vpc::PicPair pic{machine};
  vpc::TickGenerator tick{machine, pic};
  vpc::Screen screen{machine, std::make_unique<vpc::TestScreenBackend>()};
  TypingCaller caller;
  vpc::Uart8250 com1{machine, pic, 0x3F8, 4};
  std::unique_ptr<Door> door;
};

// The door's text screens and caller files as a board keeps them.
inline void WriteDoorScreens() {
  for (const char* name : {"logo.txt", "menu.txt", "help.txt", "info.txt", "category.txt", "goodbye.txt"})
    WriteScratchFile(name, std::string(name) + "\r\nsecond line\r\n");
  std::string userinfo;
  for (int n = 1; n <= 20; ++n) userinfo += "value " + std::to_string(n) + "\r\n";
  WriteScratchFile("userinfo.dat", userinfo);
}

}  // namespace mv::fuzz
