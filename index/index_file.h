#pragma once
// One key's open index file: its DOS handle, its current entry, and the node input and output of
// one call. Every call starts with Begin(), which reads and checks the header.
//
// The file's bytes are kept in memory as they are read, page by page, while the file stays open:
// a search or a walk then costs one read of the header instead of one read per node. Writes go
// to the file at once and to the copy. The copy is dropped whenever the header read at Begin()
// is not the one this file last read or wrote, so nodes that another program has added (an add
// always changes the node count) are read afresh.
//
// Nothing read is trusted: a link that is not a node offset inside the file, a node whose length
// bytes disagree with the header, or a short read marks the file damaged, and walks are bounded
// by the node count, so a bad file gives a status instead of a hang.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cards/dos_io.h"
#include "index/index_format.h"

namespace mv {

enum class TreeStatus : uint8_t {
  kDone = 0,
  kDamaged = 1,      // a link, a length or a count that no sound file has
  kWriteFailed = 2,  // a node, the header or the commit did not reach the file
};

class IndexFile {
 public:
  IndexFile(DosIo& dos, const DosBlock& buffer, uint16_t handle, uint8_t keyLength)
      : dos_(&dos), buffer_(&buffer), handle_(handle), keyLength_(keyLength) {}

  uint16_t handle() const { return handle_; }
  uint8_t keyLength() const { return keyLength_; }
  uint32_t nodeLength() const { return uint32_t(IndexNode::SizeFor(keyLength_)); }

  // A fresh header for a new file of this key.
  static IndexHeader NewHeader(const std::string& keyName, uint8_t keyLength);

  // Reads and checks the header, forgets the nodes of the previous call, clears the status.
  TreeStatus Begin();
  IndexHeader& header() { return header_; }
  const IndexHeader& header() const { return header_; }
  // The worst of what went wrong since Begin().
  TreeStatus status() const { return status_; }
  bool ok() const { return status_ == TreeStatus::kDone; }
  void MarkDamaged() { Fail(TreeStatus::kDamaged); }

  // Whether `offset` can address a node of this file.
  bool IsNode(uint32_t offset) const;
  // The node at `offset`; false (and damaged) when it is not a readable, sound node.
  bool Read(uint32_t offset, IndexNode& node);
  // Writes the node back where it was read from (node.offset). Node writes reach the file with
  // the next header write, commit, flush or Begin(), each changed node once.
  void Write(const IndexNode& node);
  // The header, after the nodes written since the last one; false when anything failed.
  bool WriteHeader();
  bool Commit();
  // The nodes written and not yet in the file; false when a write failed.
  bool Flush();
  // Walks the free list once per open file before the first node is taken from it.
  bool CheckFreeList();

  // The most steps a walk of this file can take: one per live node, and one more.
  uint32_t Bound() const { return header_.nodeCount + 1; }

  // The current entry: 0 for none. Kept across calls, in memory only.
  uint32_t current = 0;

 private:
  void Fail(TreeStatus s) {
    if (status_ == TreeStatus::kDone) status_ = s;
  }
  // The copy's bytes of [offset, offset + n), reading the pages they lie in; null when the file
  // cannot give them.
  const uint8_t* Bytes(uint32_t offset, uint32_t n);
  bool LoadPage(size_t page);
  // The copy covers the header's end offset.
  void Grow();
  void Forget();
  size_t Slot(uint32_t offset) const { return (offset - IndexHeader::kSize) / nodeLength(); }

  static constexpr uint32_t kPageSize = 4096;

  DosIo* dos_;
  const DosBlock* buffer_;
  uint16_t handle_;
  uint8_t keyLength_;
  IndexHeader header_;
  TreeStatus status_ = TreeStatus::kDone;
  bool freeListChecked_ = false;
  // The header as last read or written, and the file's bytes below the header's end, for the
  // pages marked loaded.
  std::array<uint8_t, IndexHeader::kSize> headerBytes_{};
  bool headerKnown_ = false;
  uint32_t fileEnd_ = 0;  // how far the file holds bytes: its size when its header was read, or a node written past it
  std::vector<uint8_t> image_;
  std::vector<bool> loaded_;
  std::vector<bool> trusted_;  // per node: checked since it was read, or written by us
  std::vector<uint32_t> pending_;  // nodes changed in the copy, not yet in the file
  DosBlock pageBlock_;  // a page's transfer buffer; the set's node buffer when DOS has no room
};

}  // namespace mv
