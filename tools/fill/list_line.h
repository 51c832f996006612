#pragma once
// One line of an input list as the tools take it apart: the text as read (at most 79 characters,
// NUL-terminated) and its words, split at blanks, "," and "-" into the "parsed list" of the
// tools' "parser" card (words of up to 18 characters, 30 of them).
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "cards/card_layout.h"
#include "line/text/list_field.h"

namespace mv {

class ListLine {
 public:
  ListLine();
  ListLine(const ListLine&) = delete;
  ListLine& operator=(const ListLine&) = delete;

  // Room for a line and its NUL, as ReadLine wants it.
  std::span<char> Buffer() { return text_; }
  std::span<const char> Text() const { return text_; }

  void Split();
  // Word n (1-based) of the last split; empty past the last word.
  std::string Word(int n) const;
  // Whether the first word holds the pattern (FindText from column 1; kFindExact or not).
  bool FirstWordHas(const char* pattern, uint8_t mode) const;
  // `count` characters from column `first` (CopyTextAt); empty when the line ends before it.
  std::string Columns(uint16_t first, uint16_t count) const;

  // The line emptied for the next read.
  void Clear() { text_.fill('\0'); }

 private:
  std::array<char, 81> text_{};
  CardLayout parser_;
  std::span<uint8_t> listBytes_;
  uint8_t width_ = 0;
  uint16_t capacity_ = 0;
};

}  // namespace mv
