#pragma once
// The text field helpers: column operations, search, word split and text lists, numbers.
#include "line/text/find_text.h"
#include "line/text/split_words.h"
#include "line/text/text_columns.h"
#include "line/text/text_list.h"
#include "line/text/text_numbers.h"
