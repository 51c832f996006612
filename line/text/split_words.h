#pragma once
// Splitting a text into words, as the elements of a list field.
#include <span>

#include "line/text/list_field.h"

namespace mv {

// A blank, "," or "-" ends a word; blanks after a separator are skipped, so two separators in a
// row other than blanks give an empty word between them. At most 80 characters of the text are
// examined. Each element but the last ends with 0Ah 0Dh, the last with NUL, and a second NUL
// follows. The list's capacity word is left alone. Words that would not fit in the list's storage
// are cut where it ends; storage too short for the header and the list's end is left alone.
void SplitWords(std::span<const char> text, ListField& list);

}  // namespace mv
