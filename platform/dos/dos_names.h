#pragma once
// DOS file names: 8.3 components, case-blind (only a-z fold), and wildcard search templates in the
// 11-character blank-padded form that DOS compares directory entries against.
#include <array>
#include <string>
#include <string_view>

namespace vpc {

constexpr size_t kDosBaseLength = 8;
constexpr size_t kDosExtLength = 3;

using SearchTemplate = std::array<char, kDosBaseLength + kDosExtLength>;

char dosUpper(char c);
std::string dosUpper(std::string_view s);
std::string dosLower(std::string_view s);

// True when c may stand in a DOS file name (wildcards and separators may not).
bool isDosNameChar(unsigned char c);

// The canonical (upper-case) form of an 8.3 name, "FOO." being "FOO"; empty when the text is not
// a valid 8.3 name. "." and ".." are not names.
std::string canonicalDosName(std::string_view name);

// The blank-padded 11-character form of a search pattern with * and ?; false when the pattern is
// not an 8.3 name with wildcards. Characters after a * up to the dot are ignored, as DOS does.
bool makeSearchTemplate(std::string_view pattern, SearchTemplate& out);

// Whether an entry (canonical name, or "." / "..") matches a template. A ? also matches the blank
// padding, so "FOO?" finds "FOO" as it does on DOS.
bool matchesTemplate(const SearchTemplate& t, std::string_view entry);

}  // namespace vpc
