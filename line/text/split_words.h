#pragma once
// Splitting a text into words, as list elements of a text list (see text_list.h).
#include <cstdint>
#include <span>

namespace mv {

// A blank, "," or "-" ends a word; blanks after a separator are skipped, so two separators in a
// row other than blanks give an empty word between them. At most 80 characters of the text are
// examined. The list's capacity word is left alone; words that would not fit in the buffer are
// cut where the buffer ends (a buffer too short for the header and the list's end is left alone).
void SplitWords(std::span<const char> text, std::span<uint8_t> list);

}  // namespace mv
