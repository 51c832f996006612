#pragma once
// The catalog's files as a fuzz input gives them: the card file, its work file, the definition
// and the two index files, cut apart at a marker line. Missing parts are left out.
#include <array>
#include <string>
#include <string_view>

#include "cards/card_layout.h"
#include "fuzz/fuzz_pc.h"

namespace mv::fuzz {

// The parts' order in an input, and their DOS names.
constexpr std::array<const char*, 5> kCatalogParts = {"VOL-IDX.CRD", "~LW~1", "VOL-IDX.XDF", "VOL-IDX.X01",
                                                      "VOL-IDX.X02"};
constexpr std::string_view kPartMarker = "\n--next file--\n";

// Writes the parts of `input` into the scratch directory; an empty part writes no file.
inline void WriteCatalogParts(std::string_view input) {
  std::vector<std::string_view> parts = SplitInput(input, kPartMarker, kCatalogParts.size());
  for (size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].empty()) WriteScratchFile(kCatalogParts[i], parts[i]);
}

// A "master" card with values of the catalog's shape.
inline void FillMaster(CardLayout& card, const std::string& filename, const std::string& category) {
  ClearCard(card);
  card.SetText("filename", filename);
  card.SetText("size", "1234");
  card.SetText("date", "01-02-95");
  card.SetText("text", "about " + filename);
  card.SetText("catagory", category);
  card.SetText("directory", "\\UTIL\\");
}

}  // namespace mv::fuzz
