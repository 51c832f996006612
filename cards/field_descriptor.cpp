/*
 * Turns field descriptors into their 48-byte form and back, and derives from type, width and
 * capacity how much of a record a field fills. Encode and Decode mirror each other offset by
 * offset, so a change to one needs the same change in the other.
 */
#include "cards/field_descriptor.h"

#include <algorithm>

#include "line/text/byte_order.h"
#include "line/text/list_field.h"

namespace mv {

// A name that fills all 22 bytes has no NUL and ends with the array. The view points into this
// descriptor and must not outlive it.
std::string_view FieldDescriptor::Name() const {
  auto end = std::find(name.begin(), name.end(), uint8_t{0});
  return std::string_view(reinterpret_cast<const char*>(name.data()), size_t(end - name.begin()));
}

bool FieldDescriptor::SetName(std::string_view text) {
  if (text.size() >= kNameSize) return false;
  // Clearing first keeps the tail of a longer old name out of the encoded bytes.
  name.fill(0);
  std::copy(text.begin(), text.end(), name.begin());
  return true;
}

size_t FieldDescriptor::StorageSize() const {
  switch (type) {
    case FieldType::kLong: return 4;
    case FieldType::kShort: return 2;
    case FieldType::kDouble: return 8;
    case FieldType::kText:
      // Plain text of width 10 takes 11 bytes.
      return IsList() ? ListField::StorageSize(width, capacity) : size_t(width) + 1;
    default: return 0;  // buttons; flag sets and single flags occur in no layout of ours
  }
}

void FieldDescriptor::Encode(std::span<uint8_t, kSize> out) const {
  out[0] = uint8_t(type);
  out[1] = flags;
  std::copy(formBytes.begin(), formBytes.end(), out.begin() + 2);
  out[6] = column;
  out[7] = row;
  out[8] = width;
  out[9] = height;
  out[10] = displayOption;
  out[11] = byte11;
  out[12] = bytes12[0];
  out[13] = bytes12[1];
  PutLe16(out, 14, word14);
  PutLe16(out, kRecordOffsetAt, recordOffset);
  std::copy(name.begin(), name.end(), out.begin() + kNameAt);
  PutLe16(out, 40, formValue);
  PutLe32(out, 42, word42);
  PutLe16(out, kCapacityAt, capacity);
}

FieldDescriptor FieldDescriptor::Decode(std::span<const uint8_t, kSize> in) {
  FieldDescriptor d;
  // An unlisted type number is kept as it is; StorageSize then gives 0.
  d.type = FieldType(in[0]);
  d.flags = in[1];
  std::copy(in.begin() + 2, in.begin() + 6, d.formBytes.begin());
  d.column = in[6];
  d.row = in[7];
  d.width = in[8];
  d.height = in[9];
  d.displayOption = in[10];
  d.byte11 = in[11];
  d.bytes12 = {in[12], in[13]};
  d.word14 = GetLe16(in, 14);
  d.recordOffset = GetLe16(in, kRecordOffsetAt);
  std::copy(in.begin() + kNameAt, in.begin() + kNameAt + kNameSize, d.name.begin());
  d.formValue = GetLe16(in, 40);
  d.word42 = GetLe32(in, 42);
  d.capacity = GetLe16(in, kCapacityAt);
  return d;
}

}  // namespace mv
