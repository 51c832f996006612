#pragma once
// The DOS file and program helpers.
#include "line/dosfile/dos_files.h"
#include "line/dosfile/dos_program.h"
#include "line/dosfile/text_lines.h"
