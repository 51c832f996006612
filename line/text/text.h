#pragma once
// The text field helpers: column operations, search, word split, numbers.
#include "line/text/find_text.h"
#include "line/text/split_words.h"
#include "line/text/text_columns.h"
#include "line/text/text_numbers.h"
