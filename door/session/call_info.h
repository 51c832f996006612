#pragma once
// The caller record: the "callinfo" card, filled from door.sys. It lives in memory only.
#include <string>
#include <string_view>

#include "cards/card_layout.h"

namespace mv {

class CallInfo {
 public:
  CallInfo();

  // Stores a whole drop-file line into a field, cut to the field's width.
  void Set(std::string_view field, std::string_view text);
  // The field's text; empty for a field never filled (or no such field).
  std::string Get(std::string_view field) const;

  const CardLayout& Card() const { return card_; }

 private:
  CardLayout card_;
};

}  // namespace mv
