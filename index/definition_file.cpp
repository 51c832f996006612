/*
 * Converts keys between their comma text and KeyDefinition, and moves whole definitions between
 * memory and DOS files. The byte format is left to IndexDefinition, so the file functions deal
 * only with buffers, handles and errors. Once a handle is open, both close it whether or not the
 * transfer worked.
 */
#include "index/definition_file.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace mv {
namespace {

constexpr std::string_view kUniqueWord = "unique";
// The header of an index file keeps this much of the key name.
constexpr size_t kMaxKeyName = 24;

// Empty parts are kept: "A,,12" gives three, and a trailing comma adds an empty one, which
// ParseKeyText then refuses. The views point into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    size_t end = text.find(by, at);
    parts.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

bool FileNameCharacter(char c) {
  static constexpr std::string_view kRefused = " .\"*+,/:;<=>?[\\]|";
  return c > ' ' && c < 127 && kRefused.find(c) == std::string_view::npos;
}

}  // namespace

bool ParseKeyText(std::string_view text, KeyDefinition& out, std::string& error) {
  std::vector<std::string_view> parts = Split(text, ',');
  if (parts.size() < 3 || parts.size() > 4) {
    error = "a key is NAME,EXT,LENGTH or NAME,EXT,LENGTH,unique";
    return false;
  }
  // Filled apart from `out`, which stays untouched when a later part is refused.
  KeyDefinition k;
  if (parts[0].empty() || parts[0].size() > kMaxKeyName || parts[0].find('\0') != std::string_view::npos) {
    error = "the key name must have 1 to 24 characters";
    return false;
  }
  k.name = parts[0];
  if (parts[1].size() != KeyDefinition::kExtensionSize ||
      !std::all_of(parts[1].begin(), parts[1].end(), FileNameCharacter)) {
    error = "the extension must be three characters that a DOS file name can have";
    return false;
  }
  k.extension = parts[1];
  unsigned length = 0;
  auto [end, ec] = std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), length);
  // from_chars stops at the first character that is no digit, so "12x" is caught by `end`. The
  // range is checked before the cast to uint8_t, which would turn 300 into 44.
  if (ec != std::errc() || end != parts[2].data() + parts[2].size() || length < 1 || length > kMaxKeyLength) {
    error = "the key length must be a number from 1 to 80";
    return false;
  }
  k.keyLength = uint8_t(length);
  if (parts.size() == 4) {
    if (parts[3] != kUniqueWord) {
      error = "the fourth part can only be \"unique\"";
      return false;
    }
    k.flags |= kKeyUnique;
  }
  out = k;
  return true;
}

std::string DescribeKey(const KeyDefinition& key) {
  std::string text = key.name + "," + key.extension + "," + std::to_string(key.keyLength);
  if (key.Unique()) text += "," + std::string(kUniqueWord);
  return text;
}

uint16_t WriteDefinitionFile(DosIo& dos, std::string_view path, const IndexDefinition& definition) {
  std::vector<uint8_t> bytes = definition.Encode();
  // Taken before Create replaces an existing file, so a lack of memory leaves the old definition
  // in place.
  DosBlock block(dos, bytes.size());
  if (!block.ok()) return block.error();
  uint16_t handle = kDosClosedHandle;
  if (uint16_t e = dos.Create(path, kDosAttrNormal, handle)) return e;
  uint16_t e = WriteAt(dos, handle, 0, bytes, block);
  uint16_t closed = dos.Close(handle);
  // A write error takes precedence; otherwise a failed close still fails the call.
  return e != kDosDone ? e : closed;
}

uint16_t ReadDefinitionFile(DosIo& dos, std::string_view path, IndexDefinition& definition, DefinitionStatus& status) {
  uint16_t handle = kDosClosedHandle;
  if (uint16_t e = dos.Open(path, kDosReadOnly, handle)) return e;
  uint32_t size = 0;
  uint16_t e = dos.Size(handle, size);
  // More than a full definition's bytes are never read.
  std::vector<uint8_t> bytes(std::min<size_t>(size, IndexDefinition::SizeFor(kMaxKeyCount)));
  DosBlock block(dos, std::max<size_t>(bytes.size(), 1));
  if (e == kDosDone) e = block.ok() ? ReadAt(dos, handle, 0, bytes, block) : block.error();
  dos.Close(handle);
  // `status` is set only after a successful read, so on a DOS error it keeps the caller's value.
  if (e == kDosDone) status = IndexDefinition::Decode(bytes, definition);
  return e;
}

}  // namespace mv
