// Caller input at every door prompt: the whole door, from the greeting to the goodbye, with the
// input typed by the caller a byte at a time and the carrier dropped after it, over a small
// catalog whose texts hold control characters, ESC sequences, 0xFF bytes and odd directories.
// Whatever the caller types, the door ends in order: exit code 0, the driver and timers gone,
// userinfo.dat whole and no work file of the catalog left.
#include <cstdlib>
#include <map>

#include "door/door_flow.h"
#include "fuzz/fuzz_catalog.h"
#include "fuzz/fuzz_door.h"
#include "fuzz/fuzz_tool.h"
#include "index/index_engine.h"

namespace {

using namespace mv;
using namespace mv::fuzz;

constexpr uint64_t kTypingMicros = 300000;

struct Entry {
  const char* filename;
  const char* text;
  const char* category;
  const char* directory;
};
const Entry kCards[] = {
    {"PACMAN.ZIP", "Pac-Man for VGA, with sound", "GAM", "\\GAMES"},
    {"PKZ204G.EXE", "zip and unzip \x1b[2J\x1b[31mred", "UTL", "..\\..\\ETC"},
    {"BELL.TXT", "bells \x07\x07 and form feeds \x0c and \xff\xff", "UTL", "C:\\DOS"},
    {"NUL.COM", "a text that ends early \0 hidden", "GAM", "\\\\SERVER\\SHARE"},
    {"CTRL.ZIP", "\r\n\x08\x08\x08 back over", "DOC", "/abs/path"},
};

// The catalog once, as its files' bytes; written anew for every input.
const std::map<std::string, std::string>& CatalogFiles() {
  static const std::map<std::string, std::string> files = [] {
    EmptyScratch();
    WriteCatalogDefinition();
    {
      DosPc pc;
      CardStore store(pc.machine);
      IndexEngine engine(store);
      CardLayout master = CardLayout::Build(kMasterCard);
      CardFile file;
      IndexStatus status = IndexStatus::kDone;
      engine.OPEN_INDEXED_CARDFILE(kOpenOrCreate, file, "vol-idx.crd", "vol-idx.xdf", master, status);
      for (int copy = 0; copy < 8; ++copy)
        for (const Entry& e : kCards) {
          FillMaster(master, std::to_string(copy) + e.filename, e.category);
          master.SetText("text", e.text);
          master.SetText("directory", e.directory);
          std::string message;
          engine.RMS_ADD_ITEM(file, status, message);
        }
      engine.RMS_CLOSE_CARDFILE(file, status);
      if (status != IndexStatus::kDone) std::abort();
    }
    std::map<std::string, std::string> out;
    for (const char* name : {"vol-idx.crd", "vol-idx.xdf", "vol-idx.x01", "vol-idx.x02"}) out[name] = ReadScratchFile(name);
    return out;
  }();
  return files;
}

std::string DropFile() {
  std::map<int, std::string> v = {{1, "COM1:"}, {2, "9600"},  {3, "8"},  {5, "19200"}, {10, "Fuzz Caller"},
                                  {15, "10"},   {19, "30"},   {46, "5"}, {47, "1"}};
  std::string out;
  for (int n = 1; n <= 52; ++n) out += (v.count(n) ? v[n] : std::string("0")) + "\r\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& catalog = CatalogFiles();
  EmptyScratch();
  for (const auto& [name, bytes] : catalog) WriteScratchFile(name, bytes);
  WriteDoorScreens();
  WriteScratchFile("marvoth.cfg", "D\r\nC:\\\r\n");
  WriteScratchFile("door.sys", DropFile());
  const std::string userinfoBefore = ReadScratchFile("userinfo.dat");

  int code = -1;
  {
    DoorPc pc;
    uint64_t at = 0;
    for (size_t i = 0; i < size; ++i) {
      at += kTypingMicros;
      pc.caller.typeAt(at, std::string_view(reinterpret_cast<const char*>(data + i), 1));
    }
    // Once the caller has typed everything the carrier drops: whatever state the input reached ends.
    pc.caller.dropCarrierAt(at + 2 * kTypingMicros);
    Door& door = pc.makeDoor();
    code = DoorMain(door);
    if (door.serial.installed() || door.timers.installed()) std::abort();
  }
  if (code != 0) std::abort();
  // userinfo.dat keeps its twenty lines; only lines 17 and 18 may differ.
  std::string after = ReadScratchFile("userinfo.dat");
  if (std::count(after.begin(), after.end(), '\n') != std::count(userinfoBefore.begin(), userinfoBefore.end(), '\n'))
    std::abort();
  for (const auto& entry : fs::directory_iterator(ScratchDir()))
    if (entry.path().filename().string().rfind("~LW~", 0) == 0 || entry.path().filename().string().rfind("~lw~", 0) == 0)
      std::abort();
  return 0;
}
