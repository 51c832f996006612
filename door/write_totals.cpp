// Writing the totals: the whole file is read, lines 17 and 18 replaced, and the result written to
// a new file beside it that is then renamed over the old one. Rewriting in place would shift or
// overwrite the lines after 17 whenever the new values are shorter or longer than the old ones,
// and a crash half-way would leave the board a broken file.
#include "door/write_totals.h"

#include <vector>

#include "door/door_flow.h"
#include "door/file_problems.h"
#include "line/text/text_numbers.h"
#include "platform/dos/dos.h"
#include "platform/runtime/values.h"

namespace mv {

namespace {

constexpr char kUserInfo[] = "userinfo.dat";
constexpr char kUserInfoNew[] = "userinfo.$$$";
constexpr char kCtrlZ = 0x1A;
constexpr char kLineEnd[] = "\r\n";
// Far beyond any board's file of this kind; a larger one is left alone.
constexpr size_t kMaxFileBytes = 1u << 20;

struct Line {
  std::string text;
  std::string end;
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t stop = text.find_first_of("\r\n", at);
    if (stop == std::string_view::npos) {
      lines.push_back({std::string(text.substr(at)), ""});
      break;
    }
    size_t endLength = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1;
    lines.push_back({std::string(text.substr(at, stop - at)), std::string(text.substr(stop, endLength))});
    at = stop + endLength;
  }
  return lines;
}

bool readAll(vpc::Dos& dos, uint16_t handle, std::string& out) {
  char buffer[4096];
  for (;;) {
    uint16_t got = 0;
    if (dos.read(handle, buffer, sizeof buffer, got) != vpc::DosError::kNone) return false;
    if (got == 0) return true;
    out.append(buffer, got);
    if (out.size() > kMaxFileBytes) return false;
  }
}

bool writeAll(vpc::Dos& dos, uint16_t handle, std::string_view bytes) {
  while (!bytes.empty()) {
    uint16_t chunk = uint16_t(std::min<size_t>(bytes.size(), 32768));
    uint16_t done = 0;
    if (dos.write(handle, bytes.data(), chunk, done) != vpc::DosError::kNone || done != chunk) return false;
    bytes.remove_prefix(chunk);
  }
  return dos.commit(handle) == vpc::DosError::kNone;
}

std::string textOf(std::span<const char> buffer) { return std::string(vpc::textView(buffer)); }

}  // namespace

std::string ReplaceTotalsLines(std::string_view file, std::string_view filesText, std::string_view kiloBytesText) {
  size_t z = file.find(kCtrlZ);
  std::string_view text = file.substr(0, z);
  std::string_view tail = z == std::string_view::npos ? std::string_view() : file.substr(z);

  std::vector<Line> lines = splitLines(text);
  while (lines.size() < size_t(kKiloBytesLine)) {
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = kLineEnd;
    lines.push_back({"", kLineEnd});
  }
  Line& files = lines[kFilesLine - 1];
  Line& kiloBytes = lines[kKiloBytesLine - 1];
  files.text = filesText;
  kiloBytes.text = kiloBytesText;
  if (files.end.empty()) files.end = kLineEnd;
  if (kiloBytes.end.empty()) kiloBytes.end = kLineEnd;

  std::string out;
  for (const Line& l : lines) out += l.text + l.end;
  out += tail;
  return out;
}

void WriteTotals(Door& door) {
  vpc::Dos& dos = door.dos;
  DoorSession& s = door.session;
  char files[kTextChars + 1] = {};
  IntToText(s.filesThisSession, files, 1, 1, 0);
  char kiloBytes[kTextChars + 1] = {};
  LongToText(vpc::storeLong(double(s.bytesThisSession) / 1000), kiloBytes, 1, 1, 0);

  uint16_t handle = 0;
  if (vpc::DosError e = dos.open(kUserInfo, 0, handle); e != vpc::DosError::kNone) {
    // No file: the board keeps no totals, and nothing is written. Any other failure (a link out
    // of the door's directory, a file of another owner's) loses this call's totals: said, with them.
    if (e != vpc::DosError::kFileNotFound)
      NoteUnwritable(s, kUserInfo,
                     "it cannot be opened: " +
                         (e == vpc::DosError::kAccessDenied
                              ? std::string("access denied (read-only, another owner's, or a link out of the drive)")
                              : DosFailureText(e)) +
                         "; this call's totals were " + textOf(files) +
                         " files, " + textOf(kiloBytes) + " KB");
    return;
  }
  std::string old;
  bool readOk = readAll(dos, handle, old);
  dos.close(handle);
  if (!readOk) {
    NoteUnwritable(s, kUserInfo, "it cannot be read (too large, or a read error), so it is left as it was");
    return;
  }

  std::string updated = ReplaceTotalsLines(old, textOf(files), textOf(kiloBytes));
  dos.remove(kUserInfoNew);  // left by a run that did not finish
  if (vpc::DosError e = dos.createNew(kUserInfoNew, 0, handle); e != vpc::DosError::kNone) {
    NoteUnwritable(s, kUserInfo, "its new copy cannot be created: " + DosFailureText(e));
    return;
  }
  bool written = writeAll(dos, handle, updated);
  bool closed = dos.close(handle) == vpc::DosError::kNone;
  vpc::DosError renamed = written && closed ? dos.rename(kUserInfoNew, kUserInfo, true) : vpc::DosError::kNone;
  if (!written || !closed || renamed != vpc::DosError::kNone) {
    NoteUnwritable(s, kUserInfo,
                   !written || !closed ? std::string("the new totals were not written (disk full?)")
                                       : "the new file cannot replace it: " + DosFailureText(renamed));
    dos.remove(kUserInfoNew);
  }
}

}  // namespace mv
