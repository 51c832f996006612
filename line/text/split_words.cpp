#include "line/text/split_words.h"

#include "line/text/text_buffer.h"

namespace mv {

namespace {

bool isSeparator(char c) { return c == ' ' || c == ',' || c == '-'; }

}  // namespace

void SplitWords(std::span<const char> text, ListField& field) {
  std::span<uint8_t> list = field.Bytes();
  // Room for the header, one element end's NUL and the list's second NUL.
  if (list.size() < ListField::kHeaderSize + 2) return;
  field.SetHeader(ListField::kSplitStateOffset, 0);
  field.SetHeader(ListField::kUsedBytesOffset, 0);
  field.SetHeader(ListField::kCountOffset, 0);
  field.SetHeader(ListField::kCursorOffset, 0);

  auto source = [&](std::size_t i) { return i < textbuf::kMaxChars ? textbuf::at(text, i) : '\0'; };
  auto skipSpaces = [&](std::size_t i) {
    while (i < textbuf::kMaxChars && source(i) == ' ') ++i;
    return i;
  };
  // The last byte is kept for the second NUL, the one before it for an element end's NUL.
  const std::size_t elementRoom = list.size() - 2;
  std::size_t out = ListField::kHeaderSize;
  uint16_t count = 0;
  std::size_t i = skipSpaces(0);
  bool endsAfterSeparator = i >= textbuf::kMaxChars;
  while (!endsAfterSeparator) {
    char c = source(i);
    if (c == '\0') break;  // also the limit reached inside a word
    if (isSeparator(c)) {
      if (out + 2 > elementRoom) break;
      list[out++] = ListField::kEndFirst;
      list[out++] = ListField::kEndSecond;
      ++count;
      i = skipSpaces(i + 1);
      endsAfterSeparator = i >= textbuf::kMaxChars;
    } else {
      if (out + 1 > elementRoom) break;
      list[out++] = uint8_t(c);
      ++i;
    }
  }
  if (!endsAfterSeparator) {
    list[out++] = 0;
    ++count;
  }
  list[out] = 0;
  field.SetHeader(ListField::kUsedBytesOffset, uint16_t(out - ListField::kHeaderSize));
  field.SetHeader(ListField::kCountOffset, count);
}

}  // namespace mv
