#pragma once
// Column-oriented operations on texts: single characters, letter case, length, trimming and
// copying a stretch of one text into another. Columns run from 1; a text is a char buffer ending
// in NUL, at most 80 characters. An operation never touches a byte outside the buffer it is given.
#include <cstdint>
#include <span>

namespace mv {

enum class CopyStatus : uint8_t {
  kCopied = 1,
  kCutShort = 2,
  kBadSourceColumn = 3,
  kBadDestinationColumn = 4,
};

// Puts the character at the column, extending a shorter text with spaces to reach it.
// Columns 0 and above 79 do nothing.
void SetCharAt(std::span<char> text, uint16_t column, char character);
// The code (0-255) of the character at the column; 0 for columns 0 and above 79 and past the end.
void GetCharAt(std::span<const char> text, uint16_t column, uint16_t& code);

// Copy the source's characters (not its NUL) into the destination, a-z raised / A-Z lowered.
// Meant for use in place or on a destination at least as long.
void UpperCase(std::span<const char> source, std::span<char> destination);
void LowerCase(std::span<const char> source, std::span<char> destination);

// Characters before the NUL, at most 80.
void TextLength(std::span<const char> text, uint16_t& length);
// Trailing spaces removed.
void TrimRight(std::span<char> text);

// Copies `count` characters from the source column to the destination column. A source NUL, a
// count reaching past column 79, or a destination buffer too small to hold the copy cuts it
// short (status 2). A destination column the buffer cannot hold is a bad destination column.
void CopyTextAt(std::span<const char> source, uint16_t sourceColumn, std::span<char> destination,
                uint16_t destinationColumn, uint16_t count, CopyStatus& status);

}  // namespace mv
