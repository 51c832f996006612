/*
 * Keeps the caller's data in one card, cleared on construction, then written and read by field
 * name as text.
 */
#include "door/session/call_info.h"

#include "cards/layouts.h"

namespace mv {

CallInfo::CallInfo() : card_(CardLayout::Build(kCallInfoCard)) { ClearCard(card_); }

void CallInfo::Set(std::string_view field, std::string_view text) { card_.SetText(field, text); }

std::string CallInfo::Get(std::string_view field) const {
  std::string out;
  card_.GetText(field, out);
  return out;
}

}  // namespace mv
