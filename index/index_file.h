#pragma once
// One key's open index file: its DOS handle, its current entry, and the node input and output of
// one call. Every call starts with Begin(), which reads and checks the header; the nodes read
// during the call are kept until the next Begin() (each write goes to the file at once), so a
// call sees its own changes without reading a node twice, and nothing is cached between calls.
//
// Nothing read is trusted: a link that is not a node offset inside the file, a node whose length
// bytes disagree with the header, or a short read marks the file damaged, and walks are bounded
// by the node count, so a bad file gives a status instead of a hang.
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
  // Reads the node at `offset`; false (and damaged) when it is not a readable, sound node.
  bool Read(uint32_t offset, IndexNode& node);
  // Writes the node back where it was read from (node.offset).
  void Write(const IndexNode& node);
  bool WriteHeader();
  bool Commit();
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
  IndexNode* Cached(uint32_t offset);
  bool ReadFromFile(uint32_t offset, IndexNode& node);

  DosIo* dos_;
  const DosBlock* buffer_;
  uint16_t handle_;
  uint8_t keyLength_;
  IndexHeader header_;
  TreeStatus status_ = TreeStatus::kDone;
  bool freeListChecked_ = false;
  std::vector<IndexNode> seen_;  // nodes of this call, as last read or written
};

}  // namespace mv
