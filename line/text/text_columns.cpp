#include "line/text/text_columns.h"

#include "line/text/text_buffer.h"

namespace mv {

namespace {

bool validColumn(uint16_t column) { return column >= 1 && column <= textbuf::kLastColumn; }

template <char From, char To>
void changeCase(std::span<const char> source, std::span<char> destination) {
  std::size_t n = std::min(textbuf::length(source), destination.size());
  for (std::size_t i = 0; i < n; ++i) {
    char c = source[i];
    destination[i] = (c >= From && c <= From + 25) ? char(c - From + To) : c;
  }
}

}  // namespace

void SetCharAt(std::span<char> text, uint16_t column, char character) {
  if (!validColumn(column)) return;
  std::size_t offset = column - 1u;
  if (textbuf::length(text) >= column) {
    text[offset] = character;
    return;
  }
  // The character and the NUL after it must both fit before the text is touched.
  if (column >= text.size()) return;
  textbuf::extendTo(text, offset);
  textbuf::putOver(text, offset, character);
}

void GetCharAt(std::span<const char> text, uint16_t column, uint16_t& code) {
  if (!validColumn(column) || textbuf::length(text) < column) {
    code = 0;
    return;
  }
  code = static_cast<unsigned char>(text[column - 1u]);
}

void UpperCase(std::span<const char> source, std::span<char> destination) {
  changeCase<'a', 'A'>(source, destination);
}

void LowerCase(std::span<const char> source, std::span<char> destination) {
  changeCase<'A', 'a'>(source, destination);
}

void TextLength(std::span<const char> text, uint16_t& length) {
  length = uint16_t(textbuf::length(text));
}

void TrimRight(std::span<char> text) {
  std::size_t len = textbuf::length(text);
  while (len > 0 && text[len - 1] == ' ') text[--len] = '\0';
}

void CopyTextAt(std::span<const char> source, uint16_t sourceColumn, std::span<char> destination,
                uint16_t destinationColumn, uint16_t count, CopyStatus& status) {
  if (!validColumn(sourceColumn) || textbuf::length(source) < sourceColumn) {
    status = CopyStatus::kBadSourceColumn;
    return;
  }
  std::size_t to = destinationColumn - 1u;
  if (!validColumn(destinationColumn) || to >= destination.size()) {
    status = CopyStatus::kBadDestinationColumn;
    return;
  }
  textbuf::extendTo(destination, to);  // cannot fail: the column's byte is inside the buffer
  status = CopyStatus::kCopied;
  std::size_t n = count;
  if (std::size_t(destinationColumn) + n > textbuf::kMaxChars) {
    status = CopyStatus::kCutShort;
    n = textbuf::kMaxChars - destinationColumn;
  }
  std::size_t from = sourceColumn - 1u;
  // The destination's length as each character is put over it (as putOver finds it): only this
  // loop writes it, never a NUL before its end.
  std::size_t length = textbuf::length(destination);
  for (std::size_t i = 0; i < n; ++i) {
    // Read as we go: source and destination may be the same text.
    char c = textbuf::at(source, from + i);
    const std::size_t at = to + i;
    if (c == '\0' || (at >= length && at + 1 >= destination.size())) {
      status = CopyStatus::kCutShort;
      return;
    }
    destination[at] = c;
    if (at >= length) {
      destination[at + 1] = '\0';
      if (at == length) length = at + 1;
    }
  }
}

}  // namespace mv
