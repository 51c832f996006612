/*
 * Gives DOS programs a CR LF view of host text files that have lone LFs. Each name is resolved to
 * its host file, which is read in chunks and written through addCrBeforeLoneLf into a memory file.
 * When at least one CR was added, the sealed copy is handed to Dos in place of the file; otherwise
 * it is dropped. Failures become notes, and the remaining names are still handled.
 */
#include "platform/dos/crlf_presentation.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dos/dos.h"

namespace vpc {

namespace {

constexpr size_t kChunk = 64 * 1024;

// A short write is resumed where it stopped; a write of zero bytes counts as failure, which rules
// out an endless loop.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += size_t(w);
  }
  return true;
}

std::string joinDos(std::string_view dir, const std::string& name) {
  std::string path(dir);
  // No backslash after a bare drive: "C:" and "door.sys" give "C:door.sys", which DOS takes from
  // the drive's current directory.
  if (!path.empty() && path.back() != ':' && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + name;
}

// The host file copied into a sealed memory file with CR LF line ends. `changed` false: it has
// no lone LF and needs no copy. Empty result with `why` set on failure.
UniqueFd convertedCopy(const std::string& hostPath, bool& changed, std::string& why) {
  changed = false;
  // O_NOFOLLOW makes open fail when the name itself is a symbolic link, and the reason then lands
  // in a note.
  UniqueFd in(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!in.valid()) {
    if (errno != ENOENT) why = std::strerror(errno);
    return {};
  }
  struct stat st;
  // Anything but a regular file returns with `changed` false and `why` empty, so the caller passes
  // over it without a note.
  if (fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  UniqueFd out(memfd_create("crlf-text", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!out.valid()) {
    why = std::strerror(errno);
    return {};
  }
  std::string buffer(kChunk, '\0'), converted;
  // Carried from chunk to chunk, so a CR LF pair cut by a chunk boundary gets no second CR. The
  // NUL start lets an LF as the very first byte count as lone.
  char previous = '\0';
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return {};
    }
    if (n == 0) break;
    converted.clear();
    changed |= addCrBeforeLoneLf(std::string_view(buffer.data(), size_t(n)), converted, previous);
    if (!writeAll(out.get(), converted)) {
      why = std::strerror(errno);
      return {};
    }
  }
  if (!changed) return {};
  // After this the contents and size are fixed, and the last seal stops the seals themselves from
  // being changed. It works because the file was created with MFD_ALLOW_SEALING.
  fcntl(out.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  return out;
}

}  // namespace

bool addCrBeforeLoneLf(std::string_view in, std::string& out, char& previous) {
  bool added = false;
  out.reserve(out.size() + in.size() + in.size() / 16);
  // A line at a time: only a line feed may need a CR before it.
  for (size_t at = 0; at < in.size();) {
    size_t lf = in.find('\n', at);
    if (lf == std::string_view::npos) lf = in.size();
    out.append(in.substr(at, lf - at));
    // With nothing before the LF, `previous` keeps its value: the '\r' that ended the last chunk,
    // or the '\n' of an empty line. So "\n\n" becomes two CR LF pairs.
    if (lf > at) previous = in[lf - 1];
    if (lf == in.size()) break;
    if (previous != '\r') {
      out += '\r';
      added = true;
    }
    out += '\n';
    previous = '\n';
    at = lf + 1;
  }
  return added;
}

int presentWithCrLf(Dos& dos, std::string_view dosDir, const std::vector<std::string>& names,
                    std::vector<std::string>& notes) {
  int presented = 0;
  for (const std::string& name : names) {
    std::string dosPath = joinDos(dosDir, name), host;
    if (dos.hostPath(dosPath, host) != DosError::kNone) continue;
    std::string shown = std::filesystem::path(host).filename().string();
    bool changed = false;
    std::string why;
    UniqueFd copy = convertedCopy(host, changed, why);
    // Tested before `changed`, which may already be true when a read or write fails halfway
    // through.
    if (!why.empty()) {
      notes.push_back(shown + ": cannot check its line ends (" + why + ")");
      continue;
    }
    if (!changed) continue;
    if (dos.presentInstead(dosPath, std::move(copy)) != DosError::kNone) {
      notes.push_back(shown + " has LF-only line ends and cannot be presented with CR LF");
      continue;
    }
    notes.push_back(shown + " has LF-only line ends: read as CR LF text (the file itself is unchanged)");
    ++presented;
  }
  return presented;
}

}  // namespace vpc
