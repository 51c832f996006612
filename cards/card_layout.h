#pragma once
// A card type: the layout block that names it and describes its fields, ending in the record
// buffer that holds one card. A card file stores the block up to the record offset, verbatim.
//   [0]2 flags  [2]1 objects (descriptors + actions)  [3]1 descriptors  [4]2 block size
//   [6]2 record offset  [8]2 action list offset  [10]2 end mark offset  [12]1 window column
//   [13]1 window row  [14]1 window width  [15]1 window height  [16]16 card type name, NUL-padded
//   [32] 48-byte descriptors in form order  [32+48n]2 FFFFh  [34+48n] action list, entries of
//   [0]1 kind [1]1 flags [2]2 length counting these 4 bytes [4] data  [record offset] record
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cards/field_descriptor.h"
#include "line/text/list_field.h"

namespace mv {

// A field as the layout tables give it; the rest of its descriptor is the same in every field.
struct FieldDefinition {
  std::string_view name;
  FieldType type;
  uint8_t flags;
  uint8_t column, row, width, height;
  uint16_t recordOffset;  // 0 for buttons
  uint16_t formValue;
  uint16_t capacity = 0;  // list fields: lines
  uint8_t formByte = 0;   // first of the descriptor's four form bytes
};

// A card type as constant data; the layout block is built from it.
struct LayoutDefinition {
  std::string_view name;
  uint16_t flags;
  uint8_t column, row, width, height;        // the card's window
  std::span<const FieldDefinition> fields;   // form order
  std::span<const std::string_view> actions; // kind 0, flags 1, the NUL-terminated action name
};

enum class LayoutStatus : uint8_t {
  kDone = 1,
  kTooShort = 2,   // fewer bytes than the layout says it has
  kMalformed = 3,  // sizes, offsets or descriptors that do not describe a usable layout
};

class CardLayout {
 public:
  static constexpr size_t kHeaderSize = 32;
  static constexpr size_t kNameAt = 16;
  static constexpr size_t kNameSize = 16;
  static constexpr size_t kBlockSizeAt = 4;
  static constexpr size_t kRecordOffsetAt = 6;
  static constexpr uint16_t kEndMark = 0xFFFF;
  static constexpr uint16_t kShortDescriptors = 0x0001;  // flags bit 0: 18-byte descriptors
  static constexpr uint8_t kActionKindButton = 0;
  static constexpr uint8_t kActionFlags = 1;

  CardLayout() = default;  // no card type: no fields, no record

  // The block of a definition, with a cleared record buffer.
  static CardLayout Build(const LayoutDefinition& definition);
  // A layout as a card file stores it (its block up to the record offset; extra bytes are
  // ignored), checked before use, with a zeroed record buffer.
  static LayoutStatus FromStored(std::span<const uint8_t> stored, CardLayout& out);

  uint16_t Flags() const { return Word(0); }
  uint8_t ObjectCount() const { return Byte(2); }
  uint8_t DescriptorCount() const { return Byte(3); }
  uint16_t BlockSize() const { return Word(kBlockSizeAt); }
  uint16_t RecordOffset() const { return Word(kRecordOffsetAt); }
  uint16_t ActionListOffset() const { return Word(8); }
  uint16_t EndMarkOffset() const { return Word(10); }
  uint8_t WindowColumn() const { return Byte(12); }
  uint8_t WindowRow() const { return Byte(13); }
  uint8_t WindowWidth() const { return Byte(14); }
  uint8_t WindowHeight() const { return Byte(15); }
  std::string_view Name() const;
  uint16_t RecordSize() const { return uint16_t(BlockSize() - RecordOffset()); }

  const std::vector<FieldDescriptor>& Fields() const { return fields_; }
  // Names of the action list's button entries, in order.
  std::vector<std::string> ActionNames() const;

  std::span<const uint8_t> Block() const { return block_; }
  std::span<const uint8_t> StoredBytes() const { return Block().first(RecordOffset()); }
  std::span<uint8_t> Record() { return std::span<uint8_t>(block_).subspan(RecordOffset()); }
  std::span<const uint8_t> Record() const { return Block().subspan(RecordOffset()); }

  // Field access by type and exact name. A list field is found as kText but read only through
  // List(); the text accessors refuse it. Each returns false when there is no such field.
  const FieldDescriptor* FindField(std::string_view name, FieldType type) const;
  bool GetText(std::string_view name, std::string& out) const;
  bool SetText(std::string_view name, std::string_view text);  // cut to the width
  bool GetLong(std::string_view name, int32_t& out) const;
  bool SetLong(std::string_view name, int32_t value);
  std::optional<ListField> List(std::string_view name);

  // The field's bytes in the record; empty for buttons and for fields outside the record.
  std::span<uint8_t> FieldBytes(const FieldDescriptor& field);
  std::span<const uint8_t> FieldBytes(const FieldDescriptor& field) const;

 private:
  uint8_t Byte(size_t at) const { return at < block_.size() ? block_[at] : 0; }
  uint16_t Word(size_t at) const;

  std::vector<uint8_t> block_;
  std::vector<FieldDescriptor> fields_;
};

// Zero the record buffer and put each list field's capacity into its list header.
void ClearCard(CardLayout& layout);

// Whether a card file whose stored layout is `stored` can be used with the program's layout:
// same record size, and the non-button fields pair up in order with the same record offset,
// type, list flag and (flag sets) storage variant. Names, geometry and widths may differ.
bool LayoutsCompatible(const CardLayout& stored, const CardLayout& program);

}  // namespace mv
