/*
 * Holds one line of the input list and its words. Split writes the words into the list field of a
 * parser card that belongs to this object, and Word and FirstWordHas read them from there, so
 * Split must come first. Columns works on the raw text and needs no split.
 */
#include "tools/fill/list_line.h"

#include "cards/layouts.h"
#include "line/text/find_text.h"
#include "line/text/split_words.h"
#include "line/text/text_columns.h"

namespace mv {

namespace {
constexpr const char* kParsedList = "parsed list";
// A text and its NUL, as the text helpers take it.
std::span<const char> Nul(const std::string& s) { return std::span<const char>(s.c_str(), s.size() + 1); }
}  // namespace

ListLine::ListLine() : parser_(CardLayout::Build(kToolParserCard)) {
  ClearCard(parser_);
  if (auto list = parser_.List(kParsedList)) {
    listBytes_ = list->Bytes();
    width_ = list->Width();
    capacity_ = list->Capacity();
  }
}

void ListLine::Split() {
  ListField list(listBytes_, width_, capacity_);
  SplitWords(text_, list);
}

std::string ListLine::Word(int n) const {
  // Counted from 1, as FirstWordHas relies on.
  return ListField(listBytes_, width_, capacity_).Element(n);
}

bool ListLine::FirstWordHas(const char* pattern, uint8_t mode) const {
  std::string first = Word(1);
  std::string p(pattern);
  FindStatus status = FindStatus::kNotFound;
  uint16_t position = 0;
  // Any status other than found, a failed search included, gives false.
  FindText(Nul(first), 1, Nul(p), mode, status, position);
  return status == FindStatus::kFound;
}

std::string ListLine::Columns(uint16_t first, uint16_t count) const {
  std::array<char, 81> out{};
  CopyStatus status = CopyStatus::kCopied;
  CopyTextAt(text_, first, out, 1, count, status);
  // Only a bad column gives empty text; with other statuses, whatever reached the zeroed buffer is
  // returned up to its first NUL.
  if (status == CopyStatus::kBadSourceColumn || status == CopyStatus::kBadDestinationColumn) return {};
  std::string s(out.data(), out.size());
  return s.substr(0, s.find('\0'));
}

}  // namespace mv
