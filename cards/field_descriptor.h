#pragma once
// One field of a card layout, 48 bytes in the layout block:
//   [0]1 type  [1]1 flags  [2]4 form bytes  [6]1 column  [7]1 row  [8]1 width  [9]1 height
//   [10]1 display option  [11]1 0  [12]2 bytes 1,1  [14]2 0  [16]2 record offset
//   [18]22 name, NUL-padded  [40]2 form value  [42]4 0  [46]2 list capacity in lines
// Every byte is kept, so a descriptor read from a file encodes back to the same 48 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace mv {

enum class FieldType : uint8_t {
  kLong = 4,        // signed 32-bit
  kShort = 5,       // signed 16-bit
  kDouble = 6,      // 8-byte IEEE
  kText = 7,        // NUL-terminated in width + 1 bytes; a list field with kList
  kFlagSet = 11,
  kSingleFlag = 12,
  kButton = 13,     // no storage
};

enum FieldFlag : uint8_t {
  kFieldDisplayLow = 0x04,   // display attributes of the form, carried unchanged
  kFieldDisplayHigh = 0x08,
  kFieldFlagVariant = 0x10,  // flag sets: storage variant, must match between file and program
  kFieldList = 0x40,         // list field: list header and elements
  kFieldButtonOrList = 0x80, // button, or list display
};

struct FieldDescriptor {
  static constexpr size_t kSize = 48;
  static constexpr size_t kNameSize = 22;
  static constexpr size_t kRecordOffsetAt = 16;
  static constexpr size_t kNameAt = 18;
  static constexpr size_t kCapacityAt = 46;

  FieldType type = FieldType::kText;
  uint8_t flags = 0;
  std::array<uint8_t, 4> formBytes{};
  uint8_t column = 0;
  uint8_t row = 0;
  uint8_t width = 0;
  uint8_t height = 1;
  uint8_t displayOption = 0;
  uint8_t byte11 = 0;
  std::array<uint8_t, 2> bytes12{1, 1};
  uint16_t word14 = 0;
  uint16_t recordOffset = 0;
  std::array<uint8_t, kNameSize> name{};
  uint16_t formValue = 0;
  uint32_t word42 = 0;
  uint16_t capacity = 0;

  std::string_view Name() const;
  // False when the name does not fit with its NUL.
  bool SetName(std::string_view text);

  bool IsButton() const { return type == FieldType::kButton; }
  bool IsList() const { return type == FieldType::kText && (flags & kFieldList) != 0; }
  // Bytes the field takes in the record; 0 for buttons and for types without a known size.
  size_t StorageSize() const;

  void Encode(std::span<uint8_t, kSize> out) const;
  static FieldDescriptor Decode(std::span<const uint8_t, kSize> in);
};

}  // namespace mv
