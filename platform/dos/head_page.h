#pragma once
// The first page of an open file, mapped shared and read-only, so that reading a file's header
// needs no system call and still shows what any program has written there: a shared mapping and
// write() meet in the same page cache.
//
// Another program may cut the file short or empty it while it is mapped. After every copy the
// page past the first is touched as well: when that is still part of the file, the whole first
// page was file bytes, and DOS gives exactly what a read of the file would have. When it is not
// (SIGBUS, turned into a failed copy by the mapped-copy guard), the page is marked short and reads
// go to the file until the file is seen to reach past the first page again.
#include <cstddef>
#include <cstdint>

namespace vpc {

class HeadPage {
 public:
  // Maps the file's first two pages (nothing needs to be there yet); `size` is the file's size
  // now. Without a mapping (a file system that has none) every copy fails.
  HeadPage(int fd, uint64_t size);
  ~HeadPage();
  HeadPage(const HeadPage&) = delete;
  HeadPage& operator=(const HeadPage&) = delete;

  // The bytes of the file a copy can give: [0, size()).
  size_t size() const { return page_; }

  // Copies [at, at + n), which lies inside the first page, when the file reaches past that page.
  bool copy(uint32_t at, void* to, size_t n);
  // The file was seen to hold `size` bytes (a read or a write that went that far, a seek from
  // the end).
  void sawSize(uint64_t size) {
    if (size > page_) short_ = false;
  }

 private:
  const uint8_t* base_ = nullptr;
  size_t page_ = 0;
  bool short_ = true;
};

}  // namespace vpc
