/*
 * Converts index definitions, index headers and tree nodes between structs and their stored bytes.
 * Each Encode has a Decode that uses the same field offsets, so a layout change must be made to
 * both sides. Encoding starts from zeroed bytes, which keeps reserved and padding bytes at zero
 * and makes equal structs give equal bytes; IndexFile compares encoded bytes to skip needless
 * writes. Checking differs by type: a definition is validated as a whole, a node only by its two
 * length bytes, and a header not at all, since IndexFile::Begin does that.
 */
#include "index/index_format.h"

#include <algorithm>
#include <cstring>

#include "line/text/byte_order.h"

namespace mv {
namespace {

// A NUL-terminated text in a fixed field: up to the first NUL or the field's end.
std::string FieldText(std::span<const uint8_t> field) {
  auto end = std::find(field.begin(), field.end(), uint8_t(0));
  return std::string(field.begin(), end);
}

// Puts `text` NUL-padded into `field`, cut so that at least one NUL fits.
void PutFieldText(std::span<uint8_t> field, std::string_view text) {
  std::fill(field.begin(), field.end(), uint8_t(0));
  // Needs a field of at least one byte, or the subtraction would wrap. A 25-byte field keeps at
  // most 24 characters.
  size_t n = std::min(text.size(), field.size() - 1);
  std::copy_n(text.begin(), n, field.begin());
}

}  // namespace

void KeyDefinition::Encode(std::span<uint8_t, kSize> out) const {
  std::fill(out.begin(), out.end(), uint8_t(0));
  out[kFlagsAt] = flags;
  // The extension has no terminator: a shorter one leaves zero bytes, a longer one is cut to
  // three.
  for (size_t i = 0; i < kExtensionSize && i < extension.size(); ++i) out[kExtensionAt + i] = uint8_t(extension[i]);
  PutFieldText(out.subspan(kNameAt, kNameSize), name);
  out[kKeyLengthAt] = keyLength;
}

KeyDefinition KeyDefinition::Decode(std::span<const uint8_t, kSize> in) {
  KeyDefinition k;
  k.flags = in[kFlagsAt];
  k.extension = FieldText(in.subspan(kExtensionAt, kExtensionSize));
  k.name = FieldText(in.subspan(kNameAt, kNameSize));
  k.keyLength = in[kKeyLengthAt];
  return k;
}

DefinitionStatus IndexDefinition::Check() const {
  if (keys.empty()) return DefinitionStatus::kNoKeys;
  // The count is stored in one byte, so 256 keys would be written as 0.
  if (keys.size() > kMaxKeyCount) return DefinitionStatus::kTooShort;
  for (const KeyDefinition& k : keys) {
    if (k.keyLength < 1 || k.keyLength > kMaxKeyLength) return DefinitionStatus::kBadKeyLength;
    // A decoded name with no NUL in its 40 bytes comes out 40 long and is refused here; 39 is the
    // longest accepted.
    if (k.name.empty() || k.name.size() >= KeyDefinition::kNameSize) return DefinitionStatus::kBadName;
    if (k.extension.size() != KeyDefinition::kExtensionSize) return DefinitionStatus::kBadName;
  }
  return DefinitionStatus::kDone;
}

std::vector<uint8_t> IndexDefinition::Encode() const {
  // SizeFor(i) is also where key i starts: key 0 at byte 1, key 1 at 46, and two keys take 91
  // bytes in all.
  std::vector<uint8_t> out(SizeFor(keys.size()));
  out[0] = uint8_t(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    keys[i].Encode(std::span<uint8_t, KeyDefinition::kSize>(out.data() + SizeFor(i), KeyDefinition::kSize));
  return out;
}

DefinitionStatus IndexDefinition::Decode(std::span<const uint8_t> in, IndexDefinition& out) {
  out.keys.clear();
  if (in.empty()) return DefinitionStatus::kTooShort;
  size_t n = in[0];
  // A count of 0 would leave the engine without a last key to fall back on.
  if (n == 0) return DefinitionStatus::kNoKeys;
  // Bytes beyond the last definition are ignored.
  if (in.size() < SizeFor(n)) return DefinitionStatus::kTooShort;
  IndexDefinition d;
  for (size_t i = 0; i < n; ++i)
    d.keys.push_back(KeyDefinition::Decode(in.subspan(SizeFor(i)).first<KeyDefinition::kSize>()));
  DefinitionStatus s = d.Check();
  // Filled only after the check passes, so on failure the caller holds an empty definition, not a
  // partial one.
  if (s == DefinitionStatus::kDone) out = std::move(d);
  return s;
}

void IndexHeader::Encode(std::span<uint8_t, kSize> out) const {
  std::fill(out.begin(), out.end(), uint8_t(0));
  PutFieldText(out.subspan(kNameAt, kNameSize), keyName);
  out[kKeyLengthAt] = keyLength;
  PutLe32(out, kRootAt, root);
  PutLe32(out, kEndAt, end);
  PutLe32(out, kFreeAt, freeHead);
  PutLe32(out, kCountAt, nodeCount);
}

IndexHeader IndexHeader::Decode(std::span<const uint8_t, kSize> in) {
  IndexHeader h;
  h.keyName = FieldText(in.subspan(kNameAt, kNameSize));
  h.keyLength = in[kKeyLengthAt];
  h.root = GetLe32(in, kRootAt);
  h.end = GetLe32(in, kEndAt);
  h.freeHead = GetLe32(in, kFreeAt);
  h.nodeCount = GetLe32(in, kCountAt);
  return h;
}

void IndexNode::Encode(uint8_t keyLength, std::span<uint8_t> out) const {
  std::fill(out.begin(), out.end(), uint8_t(0));
  // The longest key, 80, gives 119, which fits the byte.
  out[kLengthAt] = uint8_t(SizeFor(keyLength));
  PutLe32(out, kUpAt, up);
  PutLe32(out, kLeftAt, left);
  PutLe32(out, kRightAt, right);
  PutLe32(out, kNextAt, next);
  PutLe32(out, kLeftHeightAt, leftHeight);
  PutLe32(out, kRightHeightAt, rightHeight);
  PutLe32(out, kCountAt, equalCount);
  std::copy(stamp.begin(), stamp.end(), out.begin() + kStampAt);
  out[kKeyLengthAt] = keyLength;
  PutFieldText(out.subspan(kKeyAt, size_t(keyLength) + 1), key);
}

// Leaves out.offset alone, as it is not stored; the caller sets it. On false nothing in `out` has
// changed.
bool IndexNode::Decode(std::span<const uint8_t> in, uint8_t keyLength, IndexNode& out) {
  if (in.size() < SizeFor(keyLength)) return false;
  if (in[kLengthAt] != SizeFor(keyLength) || in[kKeyLengthAt] != keyLength) return false;
  out.up = GetLe32(in, kUpAt);
  out.left = GetLe32(in, kLeftAt);
  out.right = GetLe32(in, kRightAt);
  out.next = GetLe32(in, kNextAt);
  out.leftHeight = GetLe32(in, kLeftHeightAt);
  out.rightHeight = GetLe32(in, kRightHeightAt);
  out.equalCount = GetLe32(in, kCountAt);
  std::copy_n(in.begin() + kStampAt, out.stamp.size(), out.stamp.begin());
  // A key without its terminator is read as its first key-length bytes.
  const uint8_t* key = in.data() + kKeyAt;
  const void* nul = std::memchr(key, 0, keyLength);
  out.key.assign(reinterpret_cast<const char*>(key), nul ? size_t(static_cast<const uint8_t*>(nul) - key) : keyLength);
  return true;
}

}  // namespace mv
