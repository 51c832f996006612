#include "line/text/text.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace mv {
namespace {

using namespace std::string_literals;

// An 81-byte text buffer, as the kit's text variables are; the bytes after the NUL are filled
// with a marker so that a stray write past the text shows up.
struct Text {
  std::array<char, 81> b;
  explicit Text(const std::string& s = "") {
    b.fill('#');
    std::copy(s.begin(), s.end(), b.begin());
    b[s.size()] = '\0';
  }
  std::string str() const { return std::string(b.data()); }
  std::span<char> span() { return b; }
};

std::string bytes(const ListField& list, std::size_t n) {
  auto area = list.ElementArea();
  return std::string(area.begin(), area.begin() + std::ptrdiff_t(n));
}

// ------------------------------------------------------------------------------------------

TEST(SetCharAt, Table) {
  struct Case { std::string text; uint16_t column; char c; std::string want; };
  const Case cases[] = {
      {"ab", 5, 'x', "ab  x"},
      {"ab", 2, 'x', "ax"},
      {"ab", 3, 'x', "abx"},
      {"", 1, 'q', "q"},
      {"ab", 0, 'x', "ab"},
      {"ab", 80, 'x', "ab"},
      {std::string(79, 'a'), 79, 'z', std::string(78, 'a') + "z"},
      {"", 79, 'z', std::string(78, ' ') + "z"},
  };
  for (const auto& c : cases) {
    Text t(c.text);
    SetCharAt(t.span(), c.column, c.c);
    EXPECT_EQ(t.str(), c.want) << "text \"" << c.text << "\" column " << c.column;
  }
}

TEST(SetCharAt, NeverWritesPastASmallBuffer) {
  std::array<char, 6> field{'a', 'b', 0, '#', '#', '#'};
  SetCharAt(field, 6, 'x');  // needs 7 bytes: untouched
  EXPECT_EQ(std::string(field.data(), 6), "ab\0###"s);
  SetCharAt(field, 5, 'x');
  EXPECT_EQ(std::string(field.data(), 6), "ab  x\0"s);
}

TEST(GetCharAt, Table) {
  struct Case { std::string text; uint16_t column; uint16_t want; };
  const Case cases[] = {
      {"ab", 3, 0}, {"ab", 2, 'b'}, {"ab", 0, 0}, {"\xE9", 1, 0xE9},
      {std::string(80, 'a'), 80, 0}, {std::string(80, 'a'), 79, 'a'},
  };
  for (const auto& c : cases) {
    uint16_t code = 999;
    GetCharAt(Text(c.text).b, c.column, code);
    EXPECT_EQ(code, c.want) << "text \"" << c.text << "\" column " << c.column;
  }
}

TEST(TextLength, StopsAt80AndAtTheBufferEnd) {
  uint16_t n = 0;
  TextLength(Text("hello").b, n);
  EXPECT_EQ(n, 5);
  std::array<char, 100> noNul;
  noNul.fill('a');
  TextLength(noNul, n);
  EXPECT_EQ(n, 80);
  std::array<char, 4> shortNoNul{'a', 'b', 'c', 'd'};
  TextLength(shortNoNul, n);
  EXPECT_EQ(n, 4);
}

TEST(TrimRight, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"   ", ""}, {"ab  ", "ab"}, {" a b ", " a b"}, {"", ""}, {"x", "x"},
  };
  for (const auto& [in, want] : cases) {
    Text t(in);
    TrimRight(t.span());
    EXPECT_EQ(t.str(), want) << "text \"" << in << "\"";
  }
}

TEST(UpperLowerCase, OnlyAsciiLettersChangeAndTheNulIsNotCopied) {
  Text t("Abc-z\xE4");
  UpperCase(t.b, t.span());
  EXPECT_EQ(t.str(), "ABC-Z\xE4");
  LowerCase(t.b, t.span());
  EXPECT_EQ(t.str(), "abc-z\xE4");
  Text longer("0123456789");
  UpperCase(Text("ab").b, longer.span());
  EXPECT_EQ(longer.str(), "AB23456789");
  std::array<char, 2> tiny{'x', 'y'};
  UpperCase(Text("abcdef").b, tiny);  // cut at the destination's end
  EXPECT_EQ(std::string(tiny.data(), 2), "AB");
}

// ------------------------------------------------------------------------------------------

TEST(CopyTextAt, Table) {
  struct Case {
    std::string source; uint16_t sourceColumn;
    std::string destination; uint16_t destinationColumn; uint16_t count;
    CopyStatus status; std::string want;
  };
  const std::string d49(49, ' ');
  const Case cases[] = {
      {"hello", 1, "", 1, 5, CopyStatus::kCopied, "hello"},
      {"hello", 2, "abcdefgh", 3, 2, CopyStatus::kCopied, "abelefgh"},
      {"hello", 1, "ab", 5, 3, CopyStatus::kCopied, "ab  hel"},
      {"hello", 4, "", 1, 5, CopyStatus::kCutShort, "lo"},           // source NUL stops it
      {"hello", 6, "keep", 1, 1, CopyStatus::kBadSourceColumn, "keep"},
      {"hello", 0, "keep", 1, 1, CopyStatus::kBadSourceColumn, "keep"},
      {"hello", 80, "keep", 1, 1, CopyStatus::kBadSourceColumn, "keep"},
      {"hello", 1, "keep", 0, 1, CopyStatus::kBadDestinationColumn, "keep"},
      {"hello", 1, "keep", 80, 1, CopyStatus::kBadDestinationColumn, "keep"},
      {"hello", 1, "keep", 3, 0, CopyStatus::kCopied, "keep"},
      {"hello", 1, "ab", 6, 0, CopyStatus::kCopied, "ab   "},        // extended even with count 0
      {"0123456789", 1, "", 75, 10, CopyStatus::kCutShort, std::string(74, ' ') + "01234"},
      {"01234", 1, "", 75, 5, CopyStatus::kCopied, std::string(74, ' ') + "01234"},
      // The door's result line: the file name (12) at column 4 of 49 blanks.
      {"FILE0001.ZIP", 1, d49, 4, 12, CopyStatus::kCopied, "   FILE0001.ZIP" + d49.substr(15)},
  };
  for (const auto& c : cases) {
    Text dst(c.destination);
    CopyStatus status{};
    CopyTextAt(Text(c.source).b, c.sourceColumn, dst.span(), c.destinationColumn, c.count, status);
    EXPECT_EQ(status, c.status) << "source \"" << c.source << "\"@" << c.sourceColumn << " to \""
                                << c.destination << "\"@" << c.destinationColumn << " count "
                                << c.count;
    EXPECT_EQ(dst.str(), c.want) << "source \"" << c.source << "\"@" << c.sourceColumn << " to \""
                                 << c.destination << "\"@" << c.destinationColumn << " count "
                                 << c.count;
    // Nothing is written after the new NUL.
    std::string rest(dst.b.begin() + std::ptrdiff_t(dst.str().size()) + 1, dst.b.end());
    EXPECT_EQ(rest, std::string(rest.size(), '#')) << "source \"" << c.source << "\" to \""
                                                   << c.destination << "\"";
  }
}

TEST(CopyTextAt, ASmallDestinationIsCutShortInsideItsBuffer) {
  std::array<char, 8> field;  // a card field of width 7
  field.fill('#');
  field[0] = '\0';
  CopyStatus status{};
  CopyTextAt(Text("1234567890").b, 1, field, 1, 10, status);
  EXPECT_EQ(status, CopyStatus::kCutShort);
  EXPECT_EQ(std::string(field.data()), "1234567");
  CopyTextAt(Text("x").b, 1, field, 9, 1, status);  // its column is outside the buffer
  EXPECT_EQ(status, CopyStatus::kBadDestinationColumn);
}

// ------------------------------------------------------------------------------------------

TEST(FindText, Table) {
  struct Case {
    std::string text; uint16_t start; std::string pattern; uint8_t mode;
    FindStatus status; uint16_t position;
  };
  const Case cases[] = {
      {"Games for DOS", 1, "GAMES", kFindIgnoreCase, FindStatus::kFound, 1},
      {"Games for DOS", 1, "GAMES", kFindExact, FindStatus::kNotFound, 0},
      {"Games for DOS", 2, "GAMES", kFindIgnoreCase, FindStatus::kNotFound, 0},
      {"Games for DOS", 1, "dos", 0, FindStatus::kFound, 11},
      {"Games for DOS", 1, "dos", 7, FindStatus::kFound, 11},
      {"Games for DOS", 12, "dos", 1, FindStatus::kNotFound, 0},       // would pass the NUL
      {"Games for DOS", 1, "DOS!", 1, FindStatus::kNotFound, 0},
      {"a~!b", 1, "~!", kFindExact, FindStatus::kFound, 2},
      {"x\xE4y", 1, "\xC4", kFindIgnoreCase, FindStatus::kNotFound, 0}, // only A-Z fold
      {"abc", 1, "", 1, FindStatus::kFound, 1},                        // empty pattern
      {"abc", 3, "", 1, FindStatus::kFound, 3},
      {"abc", 4, "", 1, FindStatus::kNotFound, 0},
      {"", 1, "", 1, FindStatus::kNotFound, 0},                        // empty description
      {"abc", 100, "a", 1, FindStatus::kNotFound, 0},
      {"abc", 0, "a", 1, FindStatus::kBadStartColumn, 77},
      {"abc", 128, "a", 1, FindStatus::kBadStartColumn, 77},
      {"abc", 256, "a", 1, FindStatus::kBadStartColumn, 77},
      {"abc", 257, "a", 1, FindStatus::kFound, 1},                     // the low byte counts
      // Longer texts: first characters that start no match, a start inside the text, the last
      // place the pattern fits, and bytes that only differ from a letter in bit 5.
      {"shareware utility for DOS archive", 1, "ARCHIVE", 1, FindStatus::kFound, 27},
      {"dad dad dad daDDY", 1, "DADD", 1, FindStatus::kFound, 13},
      {"abcabcabcabc", 5, "ABC", 1, FindStatus::kFound, 7},
      {"xxxxxxxxxxxxxxxxab", 1, "AB", 1, FindStatus::kFound, 17},
      {"xxxxxxxxxxxxxxxxab", 1, "ABC", 1, FindStatus::kNotFound, 0},
      {"k{{[[{xx  [k", 1, "[K", 1, FindStatus::kFound, 11},
      {"@@@@@@@@@@`a", 1, "`A", 1, FindStatus::kFound, 11},
      {"\x80\xC1\xE1\xC1\xE1\xC1\xE1\xC1\xE1" "a", 1, "A", 1, FindStatus::kFound, 10},
      // Sixteen places at a time: the first and last characters both needed, a match in a later
      // block or across two, a pattern longer than a block, one that would end on the buffer's
      // bytes after the NUL (here '#'), and a text that fills the whole buffer.
      {"nosuchwordnosuchwornosuchwordx", 1, "NOSUCHWORD", 1, FindStatus::kFound, 1},
      {"nosuchworenosuchwornosuchwordx", 1, "NOSUCHWORD", 1, FindStatus::kFound, 20},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxSoUrCe", 1, "source", 1, FindStatus::kFound, 46},
      {"the best registered game for dos with source", 1, "REGISTERED GAME FOR D", 1, FindStatus::kFound, 10},
      {"xxxxxxxxxxxxxxxxxxxa", 1, "A#", 1, FindStatus::kNotFound, 0},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxa", 1, "xa", kFindExact, FindStatus::kFound, 30},
      {std::string(80, 'q'), 1, "QQ", 1, FindStatus::kFound, 1},
      {std::string(70, 'x') + "ab", 1, "AB", 1, FindStatus::kFound, 71},
      {std::string(79, 'q') + "z", 70, "QZ", 1, FindStatus::kFound, 79},  // near the buffer's end
  };
  for (const auto& c : cases) {
    FindStatus status{};
    uint16_t position = 77;
    FindText(Text(c.text).b, c.start, Text(c.pattern).b, c.mode, status, position);
    EXPECT_EQ(status, c.status) << "\"" << c.pattern << "\" in \"" << c.text << "\" from "
                                << c.start << " mode " << int(c.mode);
    EXPECT_EQ(position, c.position) << "\"" << c.pattern << "\" in \"" << c.text << "\" from "
                                    << c.start << " mode " << int(c.mode);
  }
  // The buffer's bytes after the NUL are no text, whether the search starts before it or after.
  const std::string afterNul = "abc"s + '\0' + "nosuchword nosuchword nosuchword nosuchword";
  std::array<char, 81> buffer{};
  std::copy(afterNul.begin(), afterNul.end(), buffer.begin());
  for (uint16_t start : {1, 5, 20}) {
    FindStatus status{};
    uint16_t position = 77;
    FindText(buffer, start, Text("NOSUCHWORD").b, kFindIgnoreCase, status, position);
    EXPECT_EQ(status, FindStatus::kNotFound) << "from " << start;
  }
}

// The search looks through the text several bytes at a time, in a way of its own on each kind of
// processor: on random texts of the bytes that matter (letters of both cases, the bytes beside
// them that differ from a letter in bit 5 only, bytes with the top bit set) it finds what a plain
// byte-by-byte search finds, from every start column.
TEST(FindText, AgreesWithAPlainSearchOnRandomTexts) {
  const std::string alphabet = "aAbBzZ@[`{ \x80\xC1\xE1\xFF\x7F"s;
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  std::mt19937 rng(30);
  for (int round = 0; round < 400; ++round) {
    std::string text(rng() % 81, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    std::string pattern(1 + rng() % 4, ' ');
    for (char& c : pattern) c = alphabet[rng() % alphabet.size()];
    if (round % 2 && text.size() >= pattern.size()) {  // half of them from the text itself
      pattern = text.substr(rng() % (text.size() - pattern.size() + 1), pattern.size());
    }
    for (uint8_t mode : {kFindIgnoreCase, kFindExact}) {
      for (uint16_t start = 1; start <= text.size() + 1; ++start) {
        uint16_t want = 0;
        for (size_t at = start - 1; want == 0 && at + pattern.size() <= text.size(); ++at) {
          size_t k = 0;
          while (k < pattern.size() && (mode == kFindExact ? text[at + k] == pattern[k]
                                                           : fold(text[at + k]) == fold(pattern[k])))
            ++k;
          if (k == pattern.size()) want = uint16_t(at + 1);
        }
        FindStatus status{};
        uint16_t position = 77;
        FindText(Text(text).b, start, Text(pattern).b, mode, status, position);
        ASSERT_EQ(position, want) << "pattern of " << pattern.size() << " in text of " << text.size()
                                  << " from " << start << " mode " << int(mode) << ", round " << round;
        ASSERT_EQ(status, want ? FindStatus::kFound : FindStatus::kNotFound);
      }
    }
  }
}

// ------------------------------------------------------------------------------------------

struct SplitCase {
  std::string text;
  std::vector<std::string> words;
  std::string data;  // element bytes up to the second NUL
};

TEST(SplitWords, Table) {
  const SplitCase cases[] = {
      {"", {""}, "\0"s},
      {"dos", {"dos"}, "dos\0"s},
      {"one two-three", {"one", "two", "three"}, "one\n\rtwo\n\rthree\0"s},
      {"word, second", {"word", "second"}, "word\n\rsecond\0"s},
      {"word ,second", {"word", "", "second"}, "word\n\r\n\rsecond\0"s},
      {"dos - games", {"dos", "", "games"}, "dos\n\r\n\rgames\0"s},
      {"   lead", {"lead"}, "lead\0"s},
      {"end ", {"end", ""}, "end\n\r\0"s},
      {"C:\\DIR\\FILE-1.ZIP  1234", {"C:\\DIR\\FILE", "1.ZIP", "1234"},
       "C:\\DIR\\FILE\n\r1.ZIP\n\r1234\0"s},
      // 80 characters examined: the limit inside a word ends it as a NUL would.
      {std::string(85, 'w'), {std::string(80, 'w')}, std::string(80, 'w') + "\0"s},
      // The limit reached while skipping blanks ends the list after the separator.
      {"abc" + std::string(82, ' ') + "x", {"abc"}, "abc\n\r"s},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> storage(ListField::StorageSize(39, 5), 0xEE);
    ListField list(storage, 39, 5);
    list.SetHeader(ListField::kCapacityOffset, 5);
    // Texts longer than 80 are given as buffers without a NUL in their first 81 bytes.
    std::vector<char> raw(c.text.begin(), c.text.end());
    if (c.text.size() <= 80) raw.push_back('\0');
    SplitWords(raw, list);
    const std::string label = "text \"" + c.text + "\"";
    EXPECT_EQ(list.Count(), c.words.size()) << label;
    EXPECT_EQ(list.UsedBytes(), c.data.size()) << label;
    EXPECT_EQ(bytes(list, c.data.size() + 1), c.data + "\0"s) << label;
    for (auto w : {ListField::kSplitStateOffset, ListField::kCursorOffset})
      EXPECT_EQ(list.Header(w), 0) << label;
    EXPECT_EQ(list.Header(ListField::kCapacityOffset), 5) << label;
    for (std::size_t i = 0; i < c.words.size(); ++i)
      EXPECT_EQ(list.Element(int32_t(i + 1)), c.words[i].substr(0, 39))
          << label << " word " << i + 1;
  }
}

TEST(SplitWords, WorstCaseFitsTheDoorsParserAndATooSmallListIsCut) {
  std::vector<uint8_t> storage(ListField::StorageSize(39, 5), 0);
  ListField list(storage, 39, 5);
  SplitWords(Text(std::string(80, ',')).b, list);  // every character a separator
  EXPECT_EQ(list.Count(), 80);
  EXPECT_EQ(list.UsedBytes(), 160);
  EXPECT_EQ(storage[16 + 160], 0);

  std::vector<uint8_t> smallStorage(ListField::kHeaderSize + 10, 0xEE);
  ListField small(smallStorage, 39, 5);
  SplitWords(Text("abcd efgh ijkl").b, small);
  EXPECT_EQ(small.Count(), 2);
  EXPECT_EQ(bytes(small, 10), "abcd\n\ref\0\0"s);
  EXPECT_EQ(small.Element(2), "ef");

  std::vector<uint8_t> noRoom(ListField::kHeaderSize + 1, 0xEE);
  ListField none(noRoom, 39, 5);
  SplitWords(Text("abc").b, none);
  EXPECT_EQ(noRoom, std::vector<uint8_t>(ListField::kHeaderSize + 1, 0xEE));
}

TEST(SplitWords, TheDoorsMarkedPathAndSize) {
  // A display list line split into the parsed list: path, then size read with TextToLong.
  // A hyphen in the path splits it there, and the size is read from the next part.
  const std::pair<std::string, std::pair<std::string, int32_t>> cases[] = {
      {"E:\\GAMES\\DOOM.ZIP  123456", {"E:\\GAMES\\DOOM.ZIP", 123456}},
      {"E:\\GAMES\\X-WING.ZIP  99", {"E:\\GAMES\\X", 0}},
  };
  for (const auto& [line, want] : cases) {
    std::vector<uint8_t> storage(ListField::StorageSize(39, 5), 0);
    ListField parsed(storage, 39, 5);
    SplitWords(Text(line).b, parsed);
    EXPECT_EQ(parsed.Element(1), want.first) << line;
    int32_t size = -1;
    TextToLong(Text(parsed.Element(2)).b, 1, size);
    EXPECT_EQ(size, want.second) << line;
  }
}

// ------------------------------------------------------------------------------------------

TEST(TextToNumber, Table) {
  struct Case { std::string text; uint16_t column; double real; int32_t whole; int16_t shortValue; };
  const Case cases[] = {
      {"  $1,234", 1, 1234, 1234, 1234},
      {"-5", 1, 0, 0, 0},
      {"42abc", 1, 42, 42, 42},
      {"x 2.75", 2, 2.75, 2, 2},
      {"2.75", 0, 0, 0, 0},
      {"2.75", 80, 0, 0, 0},
      {"ab", 3, 0, 0, 0},                  // the NUL is at the column
      {"a\r 12", 4, 0, 0, 0},              // a line end before the column
      {"$$ 7", 1, 7, 7, 7},
      {"1.5e3", 1, 1500, 1500, 1500},
      {"2E2x", 1, 200, 200, 200},
      {"1e-5", 1, 1, 1, 1},                // the "-" ends the number
      {"1.2.3", 1, 1.2, 1, 1},
      {".5", 1, 0.5, 0, 0},
      {"e5", 1, 0, 0, 0},
      {"70000", 1, 70000, 70000, 4464},    // a 16-bit integer keeps the low half
      {"3000000000", 1, 3e9, 2147483647, -1},
      {"1e999", 1, 1.7976931348623157e308, 2147483647, -1},
  };
  for (const auto& c : cases) {
    double real = -1;
    int32_t whole = -1;
    int16_t shortValue = -1;
    Text t(c.text);
    TextToDouble(t.b, c.column, real);
    TextToLong(t.b, c.column, whole);
    TextToInt(t.b, c.column, shortValue);
    const std::string label = "text \"" + c.text + "\" column " + std::to_string(c.column);
    EXPECT_DOUBLE_EQ(real, c.real) << label;
    EXPECT_EQ(whole, c.whole) << label;
    EXPECT_EQ(shortValue, c.shortValue) << label;
  }
}

TEST(NumberToText, Table) {
  struct Case { std::string text; uint16_t column; uint16_t flags; std::string want; };
  // 2.79 with one digit (the door's estimate) at several columns.
  const Case reals[] = {
      {"", 1, 1, "2.7"},
      {"ab", 5, 0, "ab  2.7"},
      {"abcdefgh", 3, 0, "ab2.7fgh"},
      {"abcdefgh", 6, 1, "ab2.7fgh"},  // flags 1: ends just before column 6
      {"ab", 0, 0, "ab"},
      {"ab", 80, 0, "ab"},
      {std::string(77, 'x'), 78, 0, std::string(77, 'x') + "2.7"},  // up to column 80
      {std::string(78, 'x'), 79, 0, std::string(78, 'x') + "2."},   // nothing past column 80
  };
  for (const auto& c : reals) {
    Text t(c.text);
    DoubleToText(2.79, t.span(), c.column, 1, c.flags);
    EXPECT_EQ(t.str(), c.want) << "text \"" << c.text << "\" column " << c.column << " flags "
                               << c.flags;
  }
  Text line(std::string(11, ' '));
  IntToText(7, line.span(), 1, 1, 0);
  EXPECT_EQ(line.str(), "7" + std::string(10, ' '));
  Text minutes;
  IntToText(5, minutes.span(), 1, 2, 0);
  EXPECT_EQ(minutes.str(), "05");
  Text bytes;
  LongToText(123456, bytes.span(), 1, 1, 0);
  EXPECT_EQ(bytes.str(), "123456");
  Text grouped;
  LongToText(-1234567, grouped.span(), 1, 1, 2);  // flags 2: option 4, separators
  EXPECT_EQ(grouped.str(), "-1,234,567");
  Text left;
  IntToText(42, left.span(), 1, 0, 1);  // cannot move before column 1
  EXPECT_EQ(left.str(), "42");
}

}  // namespace
}  // namespace mv
