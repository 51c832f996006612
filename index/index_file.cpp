#include "index/index_file.h"

#include <algorithm>
#include <cstring>

#include "line/text/byte_order.h"

namespace mv {

IndexHeader IndexFile::NewHeader(const std::string& keyName, uint8_t keyLength) {
  IndexHeader h;
  h.keyName = keyName;
  h.keyLength = keyLength;
  return h;
}

void IndexFile::Forget() {
  fileEnd_ = 0;
  blocksEnd_ = 0;
  blocks_.Clear();
  freeListChecked_ = false;
  exactHeights_ = false;
  ForgetFingers();
}

TreeStatus IndexFile::ReadHeader() {
  if (held_ && headerKnown_) {
    // Nobody else writes the file: the header last written is the file's, as a read would give it.
    status_ = TreeStatus::kDone;
    if (writeLost_) Fail(TreeStatus::kWriteFailed);
    header_ = lastHeader_;
    exactHeights_ = exactHeights_ || header_.nodeCount == 0;
    if (!exactHeights_ || header_.nodeCount == 0) ForgetFingers();
    if (current != 0 && !IsNode(current)) current = 0;
    return status_;
  }
  // What the last call left unwritten goes out first.
  const bool flushed = Flush();
  status_ = TreeStatus::kDone;
  if (writeLost_) Fail(TreeStatus::kWriteFailed);
  if (!flushed) {
    Forget();
    headerKnown_ = false;  // and the file's size is asked for again
  }
  std::array<uint8_t, IndexHeader::kSize> bytes{};
  if (ReadAt(*dos_, handle_, 0, bytes, *buffer_) != kDosDone) {
    headerKnown_ = false;
    Forget();
    Fail(TreeStatus::kDamaged);
    return status_;
  }
  // Another header than the last one seen: someone else has written the file.
  if (!headerKnown_ || bytes != headerBytes_) {
    Forget();
    headerBytes_ = bytes;
    headerKnown_ = true;
    // What the file holds now; the copy grows no further than that (and our own new nodes),
    // whatever the header claims.
    uint32_t size = 0;
    if (dos_->Size(handle_, size) == kDosDone) fileEnd_ = size;
    lastHeader_ = IndexHeader::Decode(bytes);
  }
  // The same bytes: lastHeader_ is them decoded already (a walk reads the header at every step).
  header_ = lastHeader_;
  const uint32_t n = nodeLength();
  bool sound = header_.keyLength == keyLength_ && header_.end >= IndexHeader::kSize &&
               (header_.end - IndexHeader::kSize) % n == 0 &&
               header_.nodeCount <= (header_.end - IndexHeader::kSize) / n &&
               (header_.root == 0 || IsNode(header_.root)) && (header_.root == 0) == (header_.nodeCount == 0) &&
               (header_.freeHead == 0 || IsNode(header_.freeHead));
  if (!sound) Fail(TreeStatus::kDamaged);
  exactHeights_ = ok() && (exactHeights_ || header_.nodeCount == 0);
  if (!exactHeights_ || header_.nodeCount == 0) ForgetFingers();
  if (current != 0 && !IsNode(current)) current = 0;
  return status_;
}

NodeBlocks::Frame* IndexFile::LoadBlock(uint32_t block) {
  const uint32_t size = blocks_.BlockBytes();
  const uint32_t start = uint32_t(IndexHeader::kSize) + block * size;
  // Nodes this program adds go past the file's end a few at a time (held writes: past the blocks
  // kept); a header that claims far more than the file holds is not believed (its nodes read as
  // damaged).
  if (header_.end > uint64_t(std::max(fileEnd_, held_ ? blocksEnd_ : 0)) + size) return nullptr;
  NodeBlocks::Frame& frame = blocks_.Choose();
  // A block given up has its changed nodes written first; one that cannot be is not given up.
  if (frame.changed != 0 && !WriteBlock(frame)) return nullptr;
  blocks_.Assign(frame, block);
  blocksEnd_ = std::max(blocksEnd_, start + size);
  const uint32_t stop = std::min(start + size, std::min(fileEnd_, header_.end));
  std::memset(frame.bytes.get(), 0, size + NodeBlocks::kSlack);
  if (stop > start &&
      ReadAt(*dos_, handle_, start, std::span<uint8_t>(frame.bytes.get(), stop - start), PageBlock()) != kDosDone) {
    blocks_.Drop(frame);
    return nullptr;
  }
  return &frame;
}

const DosBlock& IndexFile::PageBlock() {
  if (!pageBlock_.ok()) pageBlock_ = DosBlock(*dos_, NodeBlocks::kTargetBlockBytes);
  return pageBlock_.ok() ? pageBlock_ : *buffer_;
}

uint8_t* IndexFile::NodeBytes(size_t slot, NodeBlocks::Frame*& frame, uint32_t& index) {
  const uint32_t block = BlockOf(slot);
  frame = blocks_.Find(block);
  if (!frame) frame = LoadBlock(block);
  if (!frame) return nullptr;
  index = uint32_t(slot) - block * perBlock_;
  return frame->bytes.get() + index * nodeLength();
}

const uint8_t* IndexFile::CheckedView(uint32_t offset) {
  size_t slot;
  NodeBlocks::Frame* frame = nullptr;
  uint32_t index = 0;
  const uint8_t* bytes = SlotOf(offset, slot) ? NodeBytes(slot, frame, index) : nullptr;
  IndexNode node;
  bool sound = bytes && IndexNode::Decode(std::span(bytes, nodeLength()), keyLength_, node);
  // A side has a height exactly when it has a child; a node read from the file that breaks this
  // is not one of ours. (Our own writes may pass through such a state within a call.)
  if (sound && blocks_.StateIn(frame->bytes.get(), index) == kUnchecked) {
    sound = (node.left == 0) == (node.leftHeight == 0) && (node.right == 0) == (node.rightHeight == 0);
    // In Write's form when nothing follows the key's terminator.
    const uint8_t* key = bytes + IndexNode::kKeyAt;
    const uint8_t* tail = key + node.key.size();
    const bool canonical = std::all_of(tail, key + keyLength_ + 1, [](uint8_t b) { return b == 0; });
    blocks_.SetState(*frame, index, !sound ? kUnchecked : canonical ? kCanonical : kSound);
  }
  if (!sound) {
    Fail(TreeStatus::kDamaged);
    return nullptr;
  }
  return bytes;
}

bool IndexFile::Read(uint32_t offset, IndexNode& node) {
  const uint8_t* bytes = View(offset);
  if (!bytes) return false;
  IndexNode::Decode(std::span(bytes, nodeLength()), keyLength_, node);
  node.offset = offset;
  return true;
}

void IndexFile::SetField(uint32_t offset, size_t at, uint32_t value) {
  size_t slot = 0;
  const uint32_t block = SlotOf(offset, slot) ? BlockOf(slot) : NodeBlocks::kNone;
  const NodeBlocks::Entry* e = block != NodeBlocks::kNone ? blocks_.Lookup(block) : nullptr;
  const uint32_t index = uint32_t(slot) - block * perBlock_;
  if (!e || blocks_.StateIn(e->bytes, index) != kCanonical) {
    // Not in Write's form yet: the whole node is written.
    IndexNode node;
    if (!Read(offset, node)) return;
    *node.Field(at) = value;
    return Write(node);
  }
  uint8_t* field = e->bytes + index * nodeLength() + at;
  if (GetLe32(std::span<const uint8_t>(field, 4), 0) == value) return;
  PutLe32(std::span(field, 4), 0, value);
  blocks_.MarkChanged(blocks_.At(e->frame), index);
}

void IndexFile::Write(const IndexNode& node) {
  size_t slot;
  if (!SlotOf(node.offset, slot)) {
    Fail(TreeStatus::kDamaged);
    return;
  }
  std::array<uint8_t, IndexNode::kMaxSize> bytes;  // Encode fills all it uses
  std::span<uint8_t> part(bytes.data(), nodeLength());
  node.Encode(keyLength_, part);
  // Into the copy now, to the file with the header: a node changed several times in one call
  // goes out once, and one whose bytes do not change not at all.
  NodeBlocks::Frame* frame = nullptr;
  uint32_t index = 0;
  uint8_t* kept = NodeBytes(slot, frame, index);
  if (!kept) {  // its block cannot be read: straight to the file
    if (WriteAt(*dos_, handle_, node.offset, part, *buffer_) != kDosDone) Fail(TreeStatus::kWriteFailed);
    return;
  }
  if (std::equal(part.begin(), part.end(), kept)) return;
  std::memcpy(kept, part.data(), part.size());
  blocks_.SetState(*frame, index, kCanonical);
  blocks_.MarkChanged(*frame, index);
}

bool IndexFile::Flush() {
  bool written = FlushNodes();
  if (headerHeld_) written = PutHeader() && written;
  return written && !writeLost_;
}

bool IndexFile::WriteBlock(NodeBlocks::Frame& frame) {
  const uint32_t n = nodeLength(), start = uint32_t(IndexHeader::kSize) + frame.block * blocks_.BlockBytes();
  bool written = true;
  // Neighbouring changed nodes go out in one write; with held writes, everything from the first
  // changed node to the last (the nodes between hold what the file holds, or what it is to hold:
  // a fast build that stops is built anew).
  for (uint32_t i = 0; i < perBlock_ && frame.changed != 0;) {
    if (!blocks_.IsChanged(frame, i)) {
      ++i;
      continue;
    }
    uint32_t j = i;
    for (; j < perBlock_ && (blocks_.IsChanged(frame, j) || (held_ && frame.changed != 0)); ++j) {
      if (blocks_.IsChanged(frame, j)) --frame.changed;
      blocks_.ClearChanged(frame, j);
    }
    const uint32_t from = start + i * n, to = start + j * n;
    if (WriteAt(*dos_, handle_, from, std::span<const uint8_t>(frame.bytes.get() + i * n, to - from), PageBlock()) ==
        kDosDone)
      fileEnd_ = std::max(fileEnd_, to);
    else
      written = false;
    i = j;
  }
  if (!written) {
    // The copy no longer says what the file holds there.
    blocks_.Drop(frame);
    Fail(TreeStatus::kWriteFailed);
  }
  return written;
}

bool IndexFile::FlushNodes() {
  std::vector<uint32_t>& dirty = blocks_.Dirty();
  // In the file's order, each changed node once.
  std::sort(dirty.begin(), dirty.end(),
            [&](uint32_t a, uint32_t b) { return blocks_.At(a).block < blocks_.At(b).block; });
  bool written = true;
  for (uint32_t at : dirty) {
    NodeBlocks::Frame& frame = blocks_.At(at);
    frame.listed = false;
    if (frame.changed != 0) written = WriteBlock(frame) && written;
  }
  dirty.clear();
  return written;
}

void IndexFile::AddFinger(uint32_t node, std::string_view key, uint32_t below, std::string_view belowKey,
                          uint32_t above, std::string_view aboveKey) {
  // The neighbours' own neighbour on the new node's side is now the new node.
  for (size_t i = 0; i < fingerCount_; ++i) {
    Finger& f = fingers_[i];
    if (below != 0 && f.node == below) f.above = node, f.aboveKey.Set(key);
    if (above != 0 && f.node == above) f.below = node, f.belowKey.Set(key);
  }
  Finger& f = fingers_[nextFinger_];
  nextFinger_ = (nextFinger_ + 1) % kFingers;
  fingerCount_ = std::max(fingerCount_, nextFinger_ == 0 ? kFingers : nextFinger_);
  f.node = node;
  f.below = below;
  f.above = above;
  f.prefix = KeyPrefix(key);
  f.key.Set(key);
  f.belowKey.Set(belowKey);
  f.aboveKey.Set(aboveKey);
}

bool IndexFile::CheckFreeList() {
  if (freeListChecked_) return ok();
  // Every node past the header is either live or free, so the list has exactly the rest; a list
  // that loops, or reaches a live node, cannot have that length.
  const uint32_t slots = (header_.end - IndexHeader::kSize) / nodeLength();
  uint32_t length = 0;
  for (uint32_t at = header_.freeHead; at != 0 && ok(); ++length) {
    IndexNode n;
    if (length > slots - header_.nodeCount || !Read(at, n)) break;
    at = n.up;
  }
  if (ok() && length != slots - header_.nodeCount) Fail(TreeStatus::kDamaged);
  freeListChecked_ = ok();
  return ok();
}

bool IndexFile::WriteHeader() {
  const bool flushed = held_ || FlushNodes();
  std::array<uint8_t, IndexHeader::kSize> bytes{};
  header_.Encode(bytes);
  // lastHeader_ is headerBytes_ decoded.
  if (headerKnown_ && bytes == headerBytes_) return flushed;
  if (header_.keyName == lastHeader_.keyName && header_.keyLength == lastHeader_.keyLength) {
    lastHeader_.root = header_.root;
    lastHeader_.end = header_.end;
    lastHeader_.freeHead = header_.freeHead;
    lastHeader_.nodeCount = header_.nodeCount;
  } else {
    lastHeader_ = IndexHeader::Decode(bytes);
  }
  const bool hold = held_ && headerKnown_;
  headerBytes_ = bytes;
  headerKnown_ = true;
  headerHeld_ = true;
  return hold ? flushed : PutHeader() && flushed;
}

bool IndexFile::PutHeader() {
  if (WriteAt(*dos_, handle_, 0, headerBytes_, *buffer_) == kDosDone) {
    // Our own change: the bytes kept so far are still the file's.
    headerHeld_ = false;
    return true;
  }
  headerKnown_ = headerHeld_ = false;
  Fail(TreeStatus::kWriteFailed);
  return false;
}

bool IndexFile::Commit() {
  Flush();
  if (dos_->Commit(handle_) == kDosDone) return true;
  Fail(TreeStatus::kWriteFailed);
  return false;
}

}  // namespace mv
