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
  image_.clear();
  loaded_.clear();
  state_.clear();
  queued_.clear();
  freeListChecked_ = false;
  exactHeights_ = false;
}

TreeStatus IndexFile::ReadHeader() {
  if (held_ && headerKnown_) {
    // Nobody else writes the file: the header last written is the file's, as a read would give it.
    status_ = TreeStatus::kDone;
    header_ = lastHeader_;
    exactHeights_ = exactHeights_ || header_.nodeCount == 0;
    if (current != 0 && !IsNode(current)) current = 0;
    return status_;
  }
  // What the last call left unwritten goes out first.
  const bool flushed = Flush();
  status_ = TreeStatus::kDone;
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
  if (current != 0 && !IsNode(current)) current = 0;
  return status_;
}

bool IndexFile::LoadPage(size_t page) {
  const uint32_t start = uint32_t(page) * kPageSize;
  const uint32_t stop = std::min<uint32_t>(start + kPageSize, std::min(fileEnd_, header_.end));
  if (stop <= start) {  // nothing of the file's there yet
    loaded_[page] = true;
    return true;
  }
  // The nodes there are checked again as read.
  Distrust(page, page);
  if (ReadAt(*dos_, handle_, start, std::span<uint8_t>(image_).subspan(start, stop - start), PageBlock()) != kDosDone)
    return false;
  loaded_[page] = true;
  return true;
}

void IndexFile::Distrust(size_t firstPage, size_t lastPage) {
  const size_t from = firstPage * kPageSize, to = (lastPage + 1) * kPageSize;
  if (to <= IndexHeader::kSize) return;
  const size_t first = from <= IndexHeader::kSize ? 0 : Slot(uint32_t(from));
  const size_t last = std::min(state_.size(), Slot(uint32_t(to - 1)) + 1);
  for (size_t slot = first; slot < last; ++slot) state_[slot] = kUnchecked;
}

const DosBlock& IndexFile::PageBlock() {
  if (!pageBlock_.ok()) pageBlock_ = DosBlock(*dos_, kPageSize);
  return pageBlock_.ok() ? pageBlock_ : *buffer_;
}

void IndexFile::Grow() {
  // Nodes this program adds go past the file's end a few at a time (held writes: past the copy's
  // end); a header that claims far more than the file holds is not one to size the copy by (its
  // nodes there read as damaged).
  const uint64_t reach = std::max<uint64_t>(fileEnd_, held_ ? image_.size() : 0) + kPageSize;
  if (image_.size() >= header_.end || header_.end > reach) return;
  image_.resize(header_.end);
  loaded_.resize((header_.end + kPageSize - 1) / kPageSize);
  state_.resize((header_.end - IndexHeader::kSize) / nodeLength() + 1, kUnchecked);
  queued_.resize(state_.size());
}

const uint8_t* IndexFile::Bytes(uint32_t offset, uint32_t n) {
  Grow();
  if (uint64_t(offset) + n > image_.size()) return nullptr;
  for (size_t page = offset / kPageSize; page <= (offset + n - 1) / kPageSize; ++page)
    if (!loaded_[page] && !LoadPage(page)) return nullptr;
  return image_.data() + offset;
}

const uint8_t* IndexFile::CheckedView(uint32_t offset) {
  size_t slot;
  const uint8_t* bytes = SlotOf(offset, slot) ? Bytes(offset, nodeLength()) : nullptr;
  IndexNode node;
  bool sound = bytes && IndexNode::Decode(std::span(bytes, nodeLength()), keyLength_, node);
  // A side has a height exactly when it has a child; a node read from the file that breaks this
  // is not one of ours. (Our own writes may pass through such a state within a call.)
  if (sound && state_[slot] == kUnchecked) {
    sound = (node.left == 0) == (node.leftHeight == 0) && (node.right == 0) == (node.rightHeight == 0);
    // In Write's form when nothing follows the key's terminator.
    const uint8_t* key = bytes + IndexNode::kKeyAt;
    const uint8_t* tail = key + node.key.size();
    const bool canonical = std::all_of(tail, key + keyLength_ + 1, [](uint8_t b) { return b == 0; });
    state_[slot] = !sound ? kUnchecked : canonical ? kCanonical : kSound;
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
  size_t slot;
  if (!SlotOf(offset, slot) || slot >= state_.size() || state_[slot] != kCanonical) {
    // Not in Write's form yet: the whole node is written.
    IndexNode node;
    if (!Read(offset, node)) return;
    *node.Field(at) = value;
    return Write(node);
  }
  uint8_t* field = image_.data() + offset + at;
  if (GetLe32(std::span<const uint8_t>(field, 4), 0) == value) return;
  PutLe32(std::span(field, 4), 0, value);
  if (!queued_[slot]) {
    queued_[slot] = true;
    pending_.push_back(offset);
  }
}

void IndexFile::Write(const IndexNode& node) {
  if (!IsNode(node.offset)) {
    Fail(TreeStatus::kDamaged);
    return;
  }
  std::array<uint8_t, IndexNode::kMaxSize> bytes;  // Encode fills all it uses
  std::span<uint8_t> part(bytes.data(), nodeLength());
  node.Encode(keyLength_, part);
  // Into the copy now, to the file with the header: a node changed several times in one call
  // goes out once, and one whose bytes do not change not at all.
  const uint8_t* kept = Bytes(node.offset, nodeLength());
  if (!kept) {  // its page cannot be read: straight to the file
    if (WriteAt(*dos_, handle_, node.offset, part, *buffer_) != kDosDone) Fail(TreeStatus::kWriteFailed);
    return;
  }
  if (std::equal(part.begin(), part.end(), kept)) return;
  std::memcpy(image_.data() + node.offset, part.data(), part.size());
  const size_t slot = Slot(node.offset);
  state_[slot] = kCanonical;
  // A node changed several times before the flush is listed once.
  if (!queued_[slot]) {
    queued_[slot] = true;
    pending_.push_back(node.offset);
  }
}

bool IndexFile::Flush() {
  bool written = FlushNodes();
  if (headerHeld_) written = PutHeader() && written;
  return written;
}

bool IndexFile::FlushNodes() {
  std::sort(pending_.begin(), pending_.end());
  for (uint32_t offset : pending_) queued_[Slot(offset)] = false;
  bool written = true;
  // Neighbouring nodes go out in one write.
  for (size_t i = 0; i < pending_.size();) {
    size_t j = i + 1;
    while (j < pending_.size() && pending_[j] == pending_[j - 1] + nodeLength() &&
           (pending_[j] + nodeLength() - pending_[i]) <= kPageSize)
      ++j;
    const uint32_t from = pending_[i], to = pending_[j - 1] + nodeLength();
    if (WriteAt(*dos_, handle_, from, std::span<uint8_t>(image_).subspan(from, to - from), PageBlock()) == kDosDone) {
      fileEnd_ = std::max(fileEnd_, to);
    } else {
      written = false;
      // The copy no longer says what the file holds there.
      for (size_t page = from / kPageSize; page <= (to - 1) / kPageSize; ++page) loaded_[page] = false;
      Distrust(from / kPageSize, (to - 1) / kPageSize);
    }
    i = j;
  }
  pending_.clear();
  if (!written) Fail(TreeStatus::kWriteFailed);
  return written;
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
