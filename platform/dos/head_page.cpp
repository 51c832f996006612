/*
 * Serves copies from a mapping of the file's head, and refuses once a copy has failed until
 * sawSize clears the mark, so the caller has to read the file itself meanwhile.
 */
#include "platform/dos/head_page.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/host/mapped_copy.h"

namespace vpc {

HeadPage::HeadPage(int fd, uint64_t size) : page_(size_t(sysconf(_SC_PAGESIZE))) {
  GuardMappedCopies();
  void* at = mmap(nullptr, 2 * page_, PROT_READ, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return;
  base_ = static_cast<const uint8_t*>(at);
  sawSize(size);
}

HeadPage::~HeadPage() {
  if (base_) munmap(const_cast<uint8_t*>(base_), 2 * page_);
}

bool HeadPage::copy(uint32_t at, void* to, size_t n) {
  // The sum is 64-bit because a 32-bit one could wrap and pass the check.
  if (!base_ || short_ || at + uint64_t(n) > page_) return false;
  if (CopyFromMapping(to, base_ + at, n, base_ + page_, base_, base_ + 2 * page_)) return true;
  short_ = true;
  return false;
}

}  // namespace vpc
