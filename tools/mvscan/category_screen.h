#pragma once
// The categories a scan makes, one per directory holding files, and the category screen
// category.txt that tells the callers their codes. A code is a number of two digits or more
// ("01" .. "999", the category field's three characters), the lowest one free: none that the
// catalog's cards already carry, so that each code lists exactly its directory's files.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mv::scan {

constexpr const char* kCategoryScreenName = "category.txt";
constexpr const char* kCategoryScreenNew = "category.new";
// The "catagory" and "directory" fields of a catalog card, without their NULs.
constexpr size_t kCategoryWidth = 3;
constexpr size_t kDirectoryWidth = 23;

struct ScannedCategory {
  std::string code;
  std::string directory;    // "\GAMES\ARCADE"; empty for the root
  std::string description;  // the directory's, where the disc gives one
  friend bool operator==(const ScannedCategory&, const ScannedCategory&) = default;
};

class CategoryCodes {
 public:
  // A code the catalog's cards carry, with the directory of such a card.
  void Known(const std::string& code, const std::string& directory);
  // The code the next new category gets; empty when none of three digits is left.
  std::string Next() const;
  // The code given out: Next() moves on.
  void Take(const std::string& code) { used_.insert(Upper(code)); }
  // The code the catalog's cards of this directory carry; empty when it has none.
  std::string CodeOf(const std::string& directory) const;

 private:
  static std::string Upper(std::string_view code);
  std::set<std::string> used_;
  std::map<std::string, std::string> known_;  // directory in capitals, the first code met for it
};

// The screen's text: a heading, then one line per category (code, directory, description), each
// line ended by CR LF and at most 79 characters.
std::string CategoryScreenText(const std::vector<ScannedCategory>& categories);

}  // namespace mv::scan
