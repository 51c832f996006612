// Disk reset: the open files with changes since their last commit are synced, side by side. The
// helper threads only call fsync on host descriptors and are done before the call returns, so
// the machine stays single-threaded.
#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos/dos.h"

namespace vpc {

DosError Dos::commitTogether(const std::vector<uint16_t>& named) {
  enter();
  machine_.noteActivity();
  std::vector<uint16_t> handles;
  for (uint16_t h = 0; h < HandleTable::kMaxHandles; ++h) {
    OpenFile* f = handles_.get(h);
    const bool wanted = named.empty() || std::find(named.begin(), named.end(), h) != named.end();
    // A file named is synced whatever this handle wrote: another handle may have written it.
    if (wanted && f && !f->isDevice() && (!named.empty() || f->unsynced())) handles.push_back(h);
  }
  for (uint16_t h : named)
    if (!handles_.get(h)) return DosError::kInvalidHandle;
  std::vector<int> fds;
  for (uint16_t h : handles) fds.push_back(handles_.get(h)->fd());
  const std::vector<int> errors = syncs_->syncAll(*io_, fds);
  // What failed goes the ordinary way, one by one, with the operator asked where there is one.
  DosError first = DosError::kNone;
  for (size_t i = 0; i < handles.size(); ++i) {
    OpenFile* f = handles_.get(handles[i]);
    if (errors[i] == 0 || errors[i] == EINVAL || errors[i] == EROFS) {
      f->synced();
      syncEntryOf(*f);
      continue;
    }
    DosError e = commit(handles[i]);
    if (first == DosError::kNone) first = e;
  }
  return first;
}

}  // namespace vpc
