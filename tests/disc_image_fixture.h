#pragma once
// ISO 9660 images for tests, made from a small tree with the system's image maker, and the
// damage a test needs: a directory record's extent moved past the image's end.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/temp_files.h"

namespace vpc::test {

// Makes `image` from the tree at `tree`; `extra` adds options (Rock Ridge and Joliet: "-R -J").
inline bool makeDiscImage(const std::filesystem::path& tree, const std::filesystem::path& image,
                          const std::string& extra = {}) {
  std::string command = "genisoimage -quiet " + extra + " -o '" + image.string() + "' '" + tree.string() +
                        "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && std::filesystem::exists(image);
}

// The offset of the directory record whose recorded name is `recorded` ("BYTES.BIN;1"), or 0.
inline size_t recordOffset(const std::string& bytes, const std::string& recorded) {
  constexpr size_t kNameAt = 0x21;
  for (size_t at = bytes.find(recorded); at != std::string::npos; at = bytes.find(recorded, at + 1))
    if (at >= kNameAt && uint8_t(bytes[at - 1]) == recorded.size()) return at - kNameAt;
  return 0;
}

// Points the record's extent at `sector` (both byte orders), as a damaged image would.
inline bool moveExtent(const std::filesystem::path& image, const std::string& recorded, uint32_t sector) {
  std::string bytes = slurp(image);
  size_t rec = recordOffset(bytes, recorded);
  if (rec == 0) return false;
  for (int i = 0; i < 4; ++i) {
    bytes[rec + 2 + size_t(i)] = char(sector >> (8 * i));
    bytes[rec + 9 - size_t(i)] = char(sector >> (8 * i));
  }
  spill(image, bytes);
  return true;
}

}  // namespace vpc::test
