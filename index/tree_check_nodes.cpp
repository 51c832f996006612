/*
 * Turns the nodes of an index file into a flat table of links, clamped heights, stamps and key
 * summaries, so that a tree walk seldom touches the file again. Load fills the table in one pass
 * through whichever byte source it is given. Compare and HeightOf answer from the table where it
 * suffices and otherwise reread single nodes through that same source.
 */
#include "index/tree_check_nodes.h"

#include <algorithm>
#include <cstring>

#include "cards/card_file_facts.h"
#include "index/index_key.h"
#include "line/text/byte_order.h"

namespace mv {

bool ImageBytes::Read(uint32_t at, std::span<uint8_t> out) {
  // Added in 64 bits, so that an offset near the top of the 32-bit range cannot wrap round and
  // pass.
  if (uint64_t(at) + out.size() > image_.size()) return false;
  std::memcpy(out.data(), image_.data() + at, out.size());
  return true;
}

bool DosFileBytes::Read(uint32_t at, std::span<uint8_t> out) {
  if (!buffer_.ok()) buffer_ = CopyBuffer(dos_, size_);
  return buffer_.ok() && ReadAt(dos_, handle_, at, out, buffer_) == kDosDone;
}

KeySummary KeySummary::Of(std::string_view key) {
  KeySummary s;
  s.length = uint8_t(std::min<size_t>(key.size(), kMaxKeyLength));
  // The first byte lands highest and short keys are padded with zeros: "AB" gives
  // 0x4142000000000000, below "B" at 0x4200000000000000.
  for (size_t i = 0; i < 8; ++i) s.head = s.head << 8 | (i < key.size() ? uint8_t(key[i]) : 0);
  uint32_t h = 2166136261u;  // FNV-1a
  for (char c : key) h = (h ^ uint8_t(c)) * 16777619u;
  s.digest = h;
  return s;
}

bool CheckedNodes::Load(IndexBytes& bytes, uint8_t keyLength, size_t slots) {
  // Kept for the later rereads, so the source must outlive this table's use.
  bytes_ = &bytes;
  keyLength_ = keyLength;
  nodeLength_ = uint32_t(IndexNode::SizeFor(keyLength));
  table.assign(slots, Node{});
  // Whole nodes only, so none is split between two reads.
  const size_t perRead = kDosMaxTransfer / nodeLength_;
  std::vector<uint8_t> piece(perRead * nodeLength_);
  for (size_t first = 0; first < slots; first += perRead) {
    const size_t count = std::min(perRead, slots - first);
    std::span<uint8_t> in(piece.data(), count * nodeLength_);
    if (!bytes.Read(OffsetOf(first), in)) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* node = in.data() + i * nodeLength_;
      const size_t s = first + i;
      Node& x = table[s];
      if (node[IndexNode::kLengthAt] != nodeLength_ || node[IndexNode::kKeyLengthAt] != keyLength) {
        // The links stay 0 here, so callers test Bad before relying on them.
        x.length = kBadNode;
        continue;
      }
      x.up = IndexNode::FieldOf(node, IndexNode::kUpAt);
      x.left = IndexNode::FieldOf(node, IndexNode::kLeftAt);
      x.right = IndexNode::FieldOf(node, IndexNode::kRightAt);
      x.next = IndexNode::FieldOf(node, IndexNode::kNextAt);
      // Clamped before narrowing: a plain cast would turn 300 into 44, while 255 sends HeightOf
      // back to the file.
      x.leftHeight = uint8_t(std::min<uint32_t>(IndexNode::FieldOf(node, IndexNode::kLeftHeightAt), 255));
      x.rightHeight = uint8_t(std::min<uint32_t>(IndexNode::FieldOf(node, IndexNode::kRightHeightAt), 255));
      x.stamp = IndexNode::FieldOf(node, IndexNode::kStampAt) |
                 uint64_t(IndexNode::FieldOf(node, IndexNode::kStampAt + 4)) << 32;
      // A key without its terminator is its first key-length bytes, as the engine reads it.
      const char* key = reinterpret_cast<const char*>(node + IndexNode::kKeyAt);
      const KeySummary summary = KeySummary::Of(std::string_view(key, strnlen(key, keyLength)));
      x.head = summary.head;
      x.digest = summary.digest;
      x.length = summary.length;
    }
  }
  return true;
}

std::string CheckedNodes::KeyOf(size_t s) {
  std::vector<uint8_t> node(nodeLength_);
  IndexNode decoded;
  if (!bytes_->Read(OffsetOf(s), node) || !IndexNode::Decode(node, keyLength_, decoded)) return {};
  return decoded.key;
}

uint32_t CheckedNodes::HeightOf(size_t s, bool leftSide) {
  const uint8_t kept = leftSide ? table[s].leftHeight : table[s].rightHeight;
  if (kept < 255) return kept;
  std::vector<uint8_t> node(nodeLength_);
  // No subtree counted by the walk is that high, so a failed read shows up as a height mismatch.
  if (!bytes_->Read(OffsetOf(s), node)) return UINT32_MAX;
  return IndexNode::FieldOf(node.data(), leftSide ? IndexNode::kLeftHeightAt : IndexNode::kRightHeightAt);
}

int CheckedNodes::Compare(size_t a, size_t b) {
  if (table[a].head != table[b].head) return table[a].head < table[b].head ? -1 : 1;
  // Stored keys hold no zero byte, so equal padded heads mean equal short keys; "ABCDEFGH" and
  // "ABCDEFGHI" tie here too, but need the full keys.
  if (table[a].length <= 8 && table[b].length <= 8) return 0;
  const KeyOrder order = CompareKeys(KeyOf(a), KeyOf(b));
  return order == KeyOrder::kLess ? -1 : order == KeyOrder::kEqual ? 0 : 1;
}

}  // namespace mv
