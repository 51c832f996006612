#include "line/dosfile/dos_program.h"

#include <string_view>

#include "line/dosfile/dos_calls.h"
#include "platform/machine/machine.h"
#include "platform/screen/screen.h"

namespace mv {

using namespace dosfile;

namespace {

// More paragraphs than DOS can ever grant, so that it answers with the largest block it has.
constexpr uint16_t kImpossibleParagraphs = 0xF000;
constexpr uint32_t kParagraphBytes = 16;

// The status strip at the top of the 640-pixel-wide screen, 16 pixel rows: 80 bytes per row and
// bit plane, 1280 per plane.
constexpr vpc::PixelRect kStatusStrip{0, 0, 639, 15};
constexpr uint32_t kStripBytesPerPlane = 1280;

constexpr char kCarriageReturn = 0x0D;

// DOS failure codes of the run.
constexpr uint16_t kRunLastPathFailure = 3;  // 1 to 3: function, file or path

// The text up to its first character at or below CR.
std::string_view cutAtControl(std::span<const char> text) {
  size_t n = 0;
  while (n < text.size() && uint8_t(text[n]) > uint8_t(kCarriageReturn)) ++n;
  return std::string_view(text.data(), n);
}

// The saved strip: a DOS memory block that is freed on every way out.
class SavedStrip {
 public:
  explicit SavedStrip(vpc::Screen& screen) : screen_(screen) {
    int planes = screen.info().bitPlanes;
    if (planes <= 0) return;
    uint32_t bytes = kStripBytesPerPlane * uint32_t(planes);
    uint32_t paragraphs = (bytes + kParagraphBytes - 1) / kParagraphBytes;
    // Never let the driver write past the block.
    if (paragraphs > 0xFFFF || vpc::Screen::stripBytes(kStatusStrip) > bytes) return;
    vpc::Regs r;
    r.setAh(kDosAllocate);
    r.bx = uint16_t(paragraphs);
    if (!CallDos(screen.machine(), r)) return;  // no memory: no copy
    segment_ = r.ax;
    screen.saveStripTo(kStatusStrip, vpc::FarPtr{segment_, 0});
  }
  ~SavedStrip() { release(); }
  SavedStrip(const SavedStrip&) = delete;
  SavedStrip& operator=(const SavedStrip&) = delete;

  void putBack() {
    if (segment_ != 0) screen_.restoreStripFrom(kStatusStrip, vpc::FarPtr{segment_, 0});
    release();
  }

 private:
  void release() {
    if (segment_ == 0) return;
    vpc::Regs r;
    r.setAh(kDosFree);
    r.es = segment_;
    CallDos(screen_.machine(), r);
    segment_ = 0;
  }

  vpc::Screen& screen_;
  uint16_t segment_ = 0;
};

uint8_t runStatus(uint16_t failure) {
  if (failure == 0) return kRunDone;
  if (failure <= kRunLastPathFailure) return kRunNotFound;
  if (failure == kDosNoMemory) return kRunNoMemory;
  return kRunFailed;
}

}  // namespace

void FreeMemory(vpc::Machine& m, uint32_t& bytes) {
  vpc::Regs r;
  r.setAh(kDosAllocate);
  r.bx = kImpossibleParagraphs;
  if (CallDos(m, r)) {
    // A machine with that much memory granted it: give the block back, it was that large.
    vpc::Regs f;
    f.setAh(kDosFree);
    f.es = r.ax;
    CallDos(m, f);
    bytes = uint32_t(kImpossibleParagraphs) * kParagraphBytes;
    return;
  }
  if (r.ax == kDosNoMemory) bytes = uint32_t(r.bx) * kParagraphBytes;
}

void RunProgram(vpc::Screen& screen, std::span<const char> commandTail, std::span<const char> programName,
                uint16_t mode, uint8_t& status) {
  status = kRunDone;
  SavedStrip strip(screen);
  if (programName.empty() || programName[0] == '\0') {
    status = kRunNoProgramName;
  } else {
    screen.switchForChild(uint8_t(mode - 1));
    if (!commandTail.empty() && commandTail[0] != '\0') screen.setCommandTail(cutAtControl(commandTail));
    status = runStatus(screen.runChild(cutAtControl(programName)));
  }
  if (screen.displayChanged()) screen.restoreGraphics();
  strip.putBack();
}

void DosCall(vpc::Machine& m, uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx, uint16_t& di, uint16_t& si,
             uint16_t& ds, uint16_t& es) {
  vpc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.di = di;
  r.si = si;
  r.ds = ds;
  r.es = es;
  CallDos(m, r);
  ax = r.ax;
  bx = r.bx;
  cx = r.cx;
  dx = r.dx;
  di = r.di;
  si = r.si;
  ds = r.ds;
  es = r.es;
}

}  // namespace mv
