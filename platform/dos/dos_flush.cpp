// Disk reset: every open file with changes since its last commit is synced, side by side. The
// file system then writes one journal commit for all of them instead of one per file. The
// threads only call fsync on host descriptors and are joined before the call returns, so the
// machine stays single-threaded.
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"

namespace vpc {

DosError Dos::flushAll() {
  enter();
  machine_.noteActivity();
  std::vector<uint16_t> handles;
  for (uint16_t h = 0; h < HandleTable::kMaxHandles; ++h) {
    OpenFile* f = handles_.get(h);
    if (f && !f->isDevice() && f->unsynced()) handles.push_back(h);
  }
  std::vector<int> results(handles.size(), 0);
  std::vector<int> errors(handles.size(), 0);
  auto sync = [&](size_t i) {
    results[i] = io_->fsync(handles_.get(handles[i])->fd());
    errors[i] = errno;
  };
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < handles.size(); ++i) helpers.emplace_back(sync, i);
  if (!handles.empty()) sync(0);
  for (std::thread& t : helpers) t.join();
  // What failed goes the ordinary way, one by one, with the operator asked where there is one.
  DosError first = DosError::kNone;
  for (size_t i = 0; i < handles.size(); ++i) {
    OpenFile* f = handles_.get(handles[i]);
    if (results[i] == 0 || errors[i] == EINVAL || errors[i] == EROFS) {
      f->synced();
      continue;
    }
    DosError e = commit(handles[i]);
    if (first == DosError::kNone) first = e;
  }
  return first;
}

}  // namespace vpc
