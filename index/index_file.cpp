#include "index/index_file.h"

#include <array>

namespace mv {

IndexHeader IndexFile::NewHeader(const std::string& keyName, uint8_t keyLength) {
  IndexHeader h;
  h.keyName = keyName;
  h.keyLength = keyLength;
  return h;
}

TreeStatus IndexFile::Begin() {
  seen_.clear();
  status_ = TreeStatus::kDone;
  std::array<uint8_t, IndexHeader::kSize> bytes{};
  if (ReadAt(*dos_, handle_, 0, bytes, *buffer_) != kDosDone) {
    Fail(TreeStatus::kDamaged);
    return status_;
  }
  header_ = IndexHeader::Decode(bytes);
  const uint32_t n = nodeLength();
  bool sound = header_.keyLength == keyLength_ && header_.end >= IndexHeader::kSize &&
               (header_.end - IndexHeader::kSize) % n == 0 &&
               header_.nodeCount <= (header_.end - IndexHeader::kSize) / n &&
               (header_.root == 0 || IsNode(header_.root)) && (header_.root == 0) == (header_.nodeCount == 0) &&
               (header_.freeHead == 0 || IsNode(header_.freeHead));
  if (!sound) Fail(TreeStatus::kDamaged);
  if (current != 0 && !IsNode(current)) current = 0;
  return status_;
}

bool IndexFile::IsNode(uint32_t offset) const {
  const uint32_t n = nodeLength();
  return offset >= IndexHeader::kSize && offset <= header_.end && header_.end - offset >= n &&
         (offset - IndexHeader::kSize) % n == 0;
}

IndexNode* IndexFile::Cached(uint32_t offset) {
  for (IndexNode& node : seen_)
    if (node.offset == offset) return &node;
  return nullptr;
}

bool IndexFile::Read(uint32_t offset, IndexNode& node) {
  if (IndexNode* cached = Cached(offset)) {
    node = *cached;
    return true;
  }
  if (!ReadFromFile(offset, node)) return false;
  seen_.push_back(node);
  return true;
}

bool IndexFile::ReadFromFile(uint32_t offset, IndexNode& node) {
  if (!IsNode(offset)) {
    Fail(TreeStatus::kDamaged);
    return false;
  }
  std::array<uint8_t, IndexNode::kMaxSize> bytes{};
  std::span<uint8_t> part(bytes.data(), nodeLength());
  // A side has a height exactly when it has a child; a node that breaks this is not one of ours.
  if (ReadAt(*dos_, handle_, offset, part, *buffer_) != kDosDone || !IndexNode::Decode(part, keyLength_, node) ||
      (node.left == 0) != (node.leftHeight == 0) || (node.right == 0) != (node.rightHeight == 0)) {
    Fail(TreeStatus::kDamaged);
    return false;
  }
  node.offset = offset;
  return true;
}

void IndexFile::Write(const IndexNode& node) {
  if (!IsNode(node.offset)) {
    Fail(TreeStatus::kDamaged);
    return;
  }
  std::array<uint8_t, IndexNode::kMaxSize> bytes{};
  std::span<uint8_t> part(bytes.data(), nodeLength());
  node.Encode(keyLength_, part);
  if (WriteAt(*dos_, handle_, node.offset, part, *buffer_) != kDosDone) Fail(TreeStatus::kWriteFailed);
  if (IndexNode* cached = Cached(node.offset)) *cached = node;
  else seen_.push_back(node);
}

bool IndexFile::CheckFreeList() {
  if (freeListChecked_) return ok();
  // Every node past the header is either live or free, so the list has exactly the rest; a list
  // that loops, or reaches a live node, cannot have that length.
  const uint32_t slots = (header_.end - IndexHeader::kSize) / nodeLength();
  uint32_t length = 0;
  for (uint32_t at = header_.freeHead; at != 0 && ok(); ++length) {
    IndexNode n;
    if (length > slots - header_.nodeCount || !(Cached(at) ? Read(at, n) : ReadFromFile(at, n))) break;
    at = n.up;
  }
  if (ok() && length != slots - header_.nodeCount) Fail(TreeStatus::kDamaged);
  freeListChecked_ = ok();
  return ok();
}

bool IndexFile::WriteHeader() {
  std::array<uint8_t, IndexHeader::kSize> bytes{};
  header_.Encode(bytes);
  if (WriteAt(*dos_, handle_, 0, bytes, *buffer_) == kDosDone) return true;
  Fail(TreeStatus::kWriteFailed);
  return false;
}

bool IndexFile::Commit() {
  if (dos_->Commit(handle_) == kDosDone) return true;
  Fail(TreeStatus::kWriteFailed);
  return false;
}

}  // namespace mv
