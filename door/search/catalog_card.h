#pragma once
// Fields of a catalog card in a record buffer, as texts the text helpers take: up to the field's
// NUL, never past the field.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "cards/card_layout.h"

namespace mv {

// The field's bytes as a text; empty when the card has no such text field.
inline std::span<const char> CardField(const CardLayout& card, const FieldDescriptor* field) {
  if (!field) return {};
  std::span<const uint8_t> bytes = card.FieldBytes(*field);
  // A record read from a file may lack the NUL at its field's end.
  return {reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), field->width)};
}

inline std::string CardText(const CardLayout& card, std::string_view name) {
  std::string text;
  card.GetText(name, text);
  return text;
}

}  // namespace mv
