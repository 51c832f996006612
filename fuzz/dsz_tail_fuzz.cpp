// The protocol driver's command tail and its batch list, as the door builds them and the driver
// bridge takes them apart: a tail given whole, or one the door builds for a single file from a
// card's directory and name, or for a batch from the marked paths (files.txm written by the door).
// The input's first byte says which:
//   'S' single file: the card's directory, LF, its file name, LF, the protocol letters
//   'B' batch: the door directory, LF, the protocol letters, LF, up to ten marked cards' paths
//       after the CD drive, "directory\name" as the display list holds them ('|' apart)
//   else: the tail itself, then "\n--list--\n" and the bytes of C:\FILES.TXM
// Oracle: no crash or hang; every host file the bridge would send exists, is a regular file and
// lies inside a mapped drive (C: the door's directory, D: the CD); a file the door names from a
// card never resolves to anything but a CD file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "door/door.h"
#include "door/download/download.h"
#include "door/download/mark_list.h"
#include "door/download/transfer.h"
#include "door/search/download_steps.h"
#include "fuzz/fuzz_pc.h"
#include "platform/dos/drive_map.h"
#include "platform/dsz_bridge/dsz_bridge.h"
#include "platform/dsz_bridge/dsz_files.h"
#include "platform/screen/screen.h"
#include "platform/screen/test_backend.h"

namespace {

using namespace mv::fuzz;

void Put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Canonical(const fs::path& p) { return fs::weakly_canonical(p).string(); }

// The door's directory, the CD and, beside them, files that a path climbing out would reach.
struct Ground {
  fs::path c = ScratchDir() / "door", d = ScratchDir() / "srv" / "cd" / "d";
  std::string cRoot, dRoot;

  Ground() {
    Put(c / "userinfo.dat", "value 1\r\n");
    Put(c / "DOOR" / "files.txm", "D:\\GAMES\\PACMAN.ZIP\r\n");
    Put(d / "GAMES" / "PACMAN.ZIP", "pac");
    Put(d / "GAMES" / "my game.zip", "blank in the name");
    Put(d / "README.TXT", "read me");
    Put(d / "LIST.TXM", "D:\\README.TXT\r\nC:\\USERINFO.DAT\r\n");
    Put(ScratchDir() / "srv" / "cd" / "etc" / "passwd", "outside the CD");
    Put(ScratchDir() / "srv" / "secret.txt", "outside every drive");
    fs::create_directories(d / "EMPTY");
    std::error_code ec;
    fs::create_symlink("../../secret.txt", d / "SECRET.TXT", ec);
    fs::create_directory_symlink("../etc", d / "UP", ec);
    fs::create_symlink("README.TXT", d / "INSIDE.TXT", ec);
    cRoot = Canonical(c);
    dRoot = Canonical(d);
  }
};

const Ground& TheGround() {
  static const Ground g;
  return g;
}

struct Pc {
  Pc() {
    const Ground& g = TheGround();
    vpc::DosConfig config;
    config.drives['C'] = vpc::DosDrive{g.c.string(), false};
    config.drives['D'] = vpc::DosDrive{g.d.string(), true};
    dos = std::make_unique<vpc::Dos>(machine, std::move(config));
    screen = std::make_unique<vpc::Screen>(machine, std::make_unique<vpc::TestScreenBackend>());
    door = std::make_unique<mv::Door>(machine, *dos, *screen);
    door->caller.Set("baud rate", "19200");
    door->session.port = 1;
    door->session.cdDrive = "D";
  }
  ~Pc() {
    door.reset();
    screen.reset();
    dos.reset();
  }
  vpc::ManualClock clock{vpc::DateTime{1995, 3, 14, 2, 13, 45, 27, 63}};
  vpc::Machine machine{clock};
  std::unique_ptr<vpc::Dos> dos;
  std::unique_ptr<vpc::Screen> screen;
  std::unique_ptr<mv::Door> door;
};

// The tail of a single file the caller looked up: the card's directory and name on the CD.
std::string SingleTail(Pc& pc, std::string_view input) {
  std::vector<std::string_view> parts = SplitInput(input, "\n", 3);
  mv::Door& door = *pc.door;
  door.cards.master.SetText("directory", parts[0]);
  door.cards.master.SetText("filename", parts[1]);
  door.cards.master.SetText("size", "3");
  door.session.protocolLetters = std::string(parts[2]);
  mv::PrepareSingleTransfer(door);
  return door.session.transferCommand;
}

// The tail of a batch: files.txm written by the door from the marked cards' paths.
std::string BatchTail(Pc& pc, std::string_view input) {
  std::vector<std::string_view> parts = SplitInput(input, "\n", 3);
  mv::Door& door = *pc.door;
  mv::ClearMarks(door);
  std::vector<std::string_view> paths = SplitInput(parts[2], "|", 10);
  for (std::string_view path : paths) {
    path = path.substr(0, path.find("  "));  // the display line's path ends at two blanks
    if (!path.empty()) mv::AddMark(door, door.session.cdDrive + ":" + std::string(path), 1);
  }
  door.session.doorDirectory = std::string(parts[0]);
  door.session.protocolLetters = std::string(parts[1]);
  if (!mv::WriteBatchList(door)) return {};
  return mv::TransferCommand(door, door.session.protocolLetters,
                             "@" + door.session.doorDirectory + std::string(mv::kBatchList));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Ground& g = TheGround();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::error_code ec;
  fs::remove(g.c / "files.txm", ec);
  fs::remove(g.c / "marvoth.log", ec);
  static Pc pc;  // the door's values an input sets are all set again by the next
  const char mode = input.empty() ? '\0' : input[0];
  const bool fromCards = mode == 'S' || mode == 'B';
  std::string tail;
  if (mode == 'S') {
    tail = SingleTail(pc, input.substr(1));
  } else if (mode == 'B') {
    tail = BatchTail(pc, input.substr(1));
  } else {
    std::vector<std::string_view> parts = SplitInput(input, "\n--list--\n", 2);
    tail = std::string(parts[0]);
    Put(g.c / "files.txm", parts[1]);
  }

  vpc::DszCommand command;
  if (!vpc::parseDszTail(tail, command).empty()) return 0;
  if (command.port < 1 || command.port > 4 || command.items.empty()) std::abort();
  std::vector<std::string> files;
  if (!vpc::hostFilesFor(*pc.dos, command.items, files).empty()) return 0;
  for (const std::string& file : files) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
    const std::string real = Canonical(file);
    const bool onCd = vpc::pathWithin(g.dRoot, real);
    if (!onCd && !vpc::pathWithin(g.cRoot, real)) std::abort();  // outside every drive
    if (fromCards && !onCd) std::abort();                        // a card's file off the CD
  }
  // The whole bridge on the same tail: no line on any port, so it stops before sending.
  vpc::DszBridge bridge(*pc.dos, [](int) { return nullptr; });
  uint8_t code = 0;
  bridge.run(vpc::ChildRun{tail, g.c.string(), {}}, code);
  if (code != vpc::kDszBadCommand) std::abort();
  return 0;
}
