/*
 * Builds, loads and gives access to a card type's layout, one block of bytes holding a header, the
 * field descriptors, an end mark, the action list and last the current card's record. Build makes
 * the block from a definition in the program, while FromStored takes the part before the record
 * from a file and checks it. Both also keep the descriptors decoded in fields_, and the field
 * accessors use these to find their bytes in the record. LayoutsCompatible decides whether records
 * written under one layout can be read under another.
 */
#include "cards/card_layout.h"

#include <algorithm>

#include "line/text/byte_order.h"

namespace mv {
namespace {

constexpr size_t kDescriptorsAt = CardLayout::kHeaderSize;
constexpr size_t kActionHeaderSize = 4;

// Also gives where a descriptor starts: the end of the first i descriptors is the place of
// descriptor i, and Build and FromStored use it both ways.
size_t EndMarkAt(size_t descriptors) {
  return kDescriptorsAt + FieldDescriptor::kSize * descriptors;
}

// Build converts the fields before sizing the block, because the storage a field needs is worked
// out by its descriptor.
FieldDescriptor ToDescriptor(const FieldDefinition& f) {
  FieldDescriptor d;
  d.type = f.type;
  d.flags = f.flags;
  d.formBytes[0] = f.formByte;
  d.column = f.column;
  d.row = f.row;
  d.width = f.width;
  d.height = f.height;
  d.recordOffset = f.recordOffset;
  d.SetName(f.name);
  d.formValue = f.formValue;
  d.capacity = f.capacity;
  return d;
}

}  // namespace

// A word not wholly inside the block reads as 0, so an empty layout gives zeros instead of a read
// past the end.
uint16_t CardLayout::Word(size_t at) const {
  return at + 2 <= block_.size() ? GetLe16(block_, at) : 0;
}

// The view points into the block, so it lasts only while the block stays as it is. A name that
// fills its field without a NUL ends at kNameSize.
std::string_view CardLayout::Name() const {
  if (block_.size() < kHeaderSize) return {};
  auto begin = block_.begin() + kNameAt;
  auto end = std::find(begin, begin + kNameSize, uint8_t{0});
  return std::string_view(reinterpret_cast<const char*>(&*begin), size_t(end - begin));
}

CardLayout CardLayout::Build(const LayoutDefinition& def) {
  CardLayout layout;
  for (const auto& f : def.fields) layout.fields_.push_back(ToDescriptor(f));

  size_t endMark = EndMarkAt(def.fields.size());
  size_t actionsAt = endMark + 2;
  size_t recordOffset = actionsAt;
  // Each action takes its 4-byte header, its text and a NUL: "Save" needs 9 bytes.
  for (auto action : def.actions) recordOffset += kActionHeaderSize + action.size() + 1;
  size_t recordSize = 0;
  for (const auto& d : layout.fields_) {
    if (size_t storage = d.StorageSize())
      recordSize = std::max(recordSize, d.recordOffset + storage);
  }

  auto& b = layout.block_;
  // The zero fill also supplies the NULs after the layout name and the action texts, which are
  // copied without one.
  b.assign(recordOffset + recordSize, 0);
  PutLe16(b, 0, def.flags);
  // Byte 2 counts fields and actions together, byte 3 the fields alone: 10 fields and 2 actions
  // give 12 and 10. FromStored relies on byte 3 to find the end mark.
  b[2] = uint8_t(def.fields.size() + def.actions.size());
  b[3] = uint8_t(def.fields.size());
  // Sizes and offsets in the header are 16-bit words, so a definition must keep the whole block
  // within 65535 bytes.
  PutLe16(b, kBlockSizeAt, uint16_t(b.size()));
  PutLe16(b, kRecordOffsetAt, uint16_t(recordOffset));
  PutLe16(b, 8, uint16_t(actionsAt));
  PutLe16(b, 10, uint16_t(endMark));
  b[12] = def.column;
  b[13] = def.row;
  b[14] = def.width;
  b[15] = def.height;
  std::copy_n(def.name.begin(), std::min(def.name.size(), kNameSize - 1), b.begin() + kNameAt);
  for (size_t i = 0; i < layout.fields_.size(); ++i) {
    layout.fields_[i].Encode(
        std::span<uint8_t>(b).subspan(EndMarkAt(i)).first<FieldDescriptor::kSize>());
  }
  PutLe16(b, endMark, kEndMark);
  size_t at = actionsAt;
  for (auto action : def.actions) {
    b[at] = kActionKindButton;
    b[at + 1] = kActionFlags;
    // The length covers header, text and NUL, since ActionNames adds it to reach the next action.
    PutLe16(b, at + 2, uint16_t(kActionHeaderSize + action.size() + 1));
    std::copy(action.begin(), action.end(), b.begin() + at + kActionHeaderSize);
    at += kActionHeaderSize + action.size() + 1;
  }
  // Must come after the descriptors and the record offset are set, as it goes through both to
  // reach the list fields.
  ClearCard(layout);
  return layout;
}

// `out` changes only after every check has passed, so a refused layout leaves the caller's as it
// was. `stored` may run on past the layout, even to the end of a card file.
LayoutStatus CardLayout::FromStored(std::span<const uint8_t> stored, CardLayout& out) {
  if (stored.size() < kHeaderSize) return LayoutStatus::kTooShort;
  uint16_t flags = GetLe16(stored, 0);
  uint16_t blockSize = GetLe16(stored, kBlockSizeAt);
  uint16_t recordOffset = GetLe16(stored, kRecordOffsetAt);
  uint16_t actionsAt = GetLe16(stored, 8);
  uint16_t endMarkField = GetLe16(stored, 10);
  size_t count = stored[3];
  size_t endMark = EndMarkAt(count);
  // The offsets below are reckoned with full-size descriptors, so a layout with short ones cannot
  // be read here.
  if (flags & kShortDescriptors) return LayoutStatus::kMalformed;
  // Keeps the record size below from wrapping under zero and, with the length test that follows,
  // puts the end mark and the descriptors before it inside `stored`.
  if (recordOffset < endMark + 2 || blockSize < recordOffset) return LayoutStatus::kMalformed;
  if (stored.size() < recordOffset) return LayoutStatus::kTooShort;
  if (endMarkField != endMark || GetLe16(stored, endMark) != kEndMark) {
    return LayoutStatus::kMalformed;
  }
  if (actionsAt < endMark + 2 || actionsAt > recordOffset) return LayoutStatus::kMalformed;

  std::vector<FieldDescriptor> fields;
  size_t recordSize = size_t(blockSize) - recordOffset;
  for (size_t i = 0; i < count; ++i) {
    auto d = FieldDescriptor::Decode(stored.subspan(EndMarkAt(i)).first<FieldDescriptor::kSize>());
    // A field reaching past the record would later give bytes outside it, so one such field
    // refuses the whole layout.
    if (d.recordOffset + d.StorageSize() > recordSize) return LayoutStatus::kMalformed;
    fields.push_back(d);
  }
  out.fields_ = std::move(fields);
  out.block_.assign(stored.begin(), stored.begin() + recordOffset);
  // The record part is not taken from the file but starts as zeros: block size 300 and record
  // offset 200 give 100 zero bytes.
  out.block_.resize(blockSize, 0);
  return LayoutStatus::kDone;
}

std::vector<std::string> CardLayout::ActionNames() const {
  std::vector<std::string> names;
  size_t at = ActionListOffset();
  size_t end = std::min<size_t>(RecordOffset(), block_.size());
  while (at + kActionHeaderSize <= end) {
    size_t length = GetLe16(block_, at + 2);
    // A length below 4 could leave `at` where it is and loop forever; one past the end would read
    // into the record. Either ends the list, keeping the names found so far.
    if (length < kActionHeaderSize || at + length > end) break;
    if (block_[at] == kActionKindButton) {
      auto data = Block().subspan(at + kActionHeaderSize, length - kActionHeaderSize);
      auto nul = std::find(data.begin(), data.end(), uint8_t{0});
      names.emplace_back(data.begin(), nul);
    }
    at += length;
  }
  return names;
}

// Name and type must both match, and the first match wins. The pointer leads into fields_, so it
// must not be kept once the layout is replaced.
const FieldDescriptor* CardLayout::FindField(std::string_view name, FieldType type) const {
  for (const auto& f : fields_) {
    if (f.type == type && f.Name() == name) return &f;
  }
  return nullptr;
}

// Empty means either that the field has no storage or that it does not fit the record; the
// accessors below turn both into failure.
std::span<const uint8_t> CardLayout::FieldBytes(const FieldDescriptor& field) const {
  size_t storage = field.StorageSize();
  auto record = Record();
  if (storage == 0 || field.recordOffset + storage > record.size()) return {};
  return record.subspan(field.recordOffset, storage);
}

std::span<uint8_t> CardLayout::FieldBytes(const FieldDescriptor& field) {
  size_t storage = field.StorageSize();
  auto record = Record();
  if (storage == 0 || field.recordOffset + storage > record.size()) return {};
  return record.subspan(field.recordOffset, storage);
}

bool CardLayout::GetText(std::string_view name, std::string& out) const {
  const FieldDescriptor* f = FindField(name, FieldType::kText);
  if (!f || f->IsList()) return false;
  auto bytes = FieldBytes(*f);
  if (bytes.empty()) return false;
  auto text = bytes.first(f->width);  // a record from a file may lack its NUL
  out.assign(text.begin(), std::find(text.begin(), text.end(), uint8_t{0}));
  return true;
}

bool CardLayout::SetText(std::string_view name, std::string_view text) {
  const FieldDescriptor* f = FindField(name, FieldType::kText);
  if (!f || f->IsList()) return false;
  auto bytes = FieldBytes(*f);
  if (bytes.empty()) return false;
  // Cuts at the first NUL, the end of the text or the field width, whichever comes first. At width
  // 8, "Schneider" is stored as "Schneide". A cut text still counts as success.
  text = text.substr(0, std::min({text.find('\0'), text.size(), size_t(f->width)}));
  std::copy(text.begin(), text.end(), bytes.begin());
  // Zero to the end of the field, so a shorter text leaves nothing of the longer one on disk.
  std::fill(bytes.begin() + text.size(), bytes.end(), uint8_t{0});
  return true;
}

bool CardLayout::GetLong(std::string_view name, int32_t& out) const {
  const FieldDescriptor* f = FindField(name, FieldType::kLong);
  if (!f || FieldBytes(*f).empty()) return false;
  out = int32_t(GetLe32(FieldBytes(*f), 0));
  return true;
}

bool CardLayout::SetLong(std::string_view name, int32_t value) {
  const FieldDescriptor* f = FindField(name, FieldType::kLong);
  if (!f || FieldBytes(*f).empty()) return false;
  // Negative values go through uint32_t and come back unchanged in GetLong: -1 is stored as
  // FFFFFFFFh.
  PutLe32(FieldBytes(*f), 0, uint32_t(value));
  return true;
}

// The list works directly on the record's bytes, so it must not outlive the block, and changes
// through it change the card.
std::optional<ListField> CardLayout::List(std::string_view name) {
  const FieldDescriptor* f = FindField(name, FieldType::kText);
  if (!f || !f->IsList() || FieldBytes(*f).empty()) return std::nullopt;
  return ListField(FieldBytes(*f), f->width, f->capacity);
}

void ClearCard(CardLayout& layout) {
  auto record = layout.Record();
  std::fill(record.begin(), record.end(), uint8_t{0});
  for (const auto& f : layout.Fields()) {
    if (f.IsList()) {
      if (auto bytes = layout.FieldBytes(f); !bytes.empty()) {
        // A list keeps its capacity in its own header inside the record, which the zero fill has
        // just wiped.
        ListField(bytes, f.width, f.capacity).SetHeader(ListField::kCapacityOffset, f.capacity);
      }
    }
  }
}

// Compares only what decides where and how the data lies. Names, widths, capacities and places on
// the form may differ.
bool LayoutsCompatible(const CardLayout& stored, const CardLayout& program) {
  if (stored.RecordSize() != program.RecordSize()) return false;
  // Buttons are passed over on both sides, so adding or removing one does not shut out existing
  // files. Text, button, long matches text, long.
  auto next = [](const std::vector<FieldDescriptor>& fields, size_t i) {
    while (i < fields.size() && fields[i].IsButton()) ++i;
    return i;
  };
  const auto& a = stored.Fields();
  const auto& b = program.Fields();
  size_t i = next(a, 0), j = next(b, 0);
  for (; i < a.size() && j < b.size(); i = next(a, i + 1), j = next(b, j + 1)) {
    const auto& x = a[i];
    const auto& y = b[j];
    if (x.recordOffset != y.recordOffset || x.type != y.type ||
        (x.flags & kFieldList) != (y.flags & kFieldList)) {
      return false;
    }
    if (x.type == FieldType::kFlagSet &&
        (x.flags & kFieldFlagVariant) != (y.flags & kFieldFlagVariant)) {
      return false;
    }
  }
  // Both sides must run out together; a data field left over on either side means the layouts
  // differ. Trailing buttons have been skipped by then.
  return i == a.size() && j == b.size();
}

}  // namespace mv
