#include "tools/mvscan/files_bbs.h"

#include <cctype>
#include <string>

namespace mv::scan {

namespace {

constexpr std::string_view kNameSpecials = "!#$%&'()-@^_`{}~";

bool IsNameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || u >= 0x80 || kNameSpecials.find(c) != std::string_view::npos;
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// The first word (up to a blank) and what follows it.
std::string_view TakeWord(std::string_view& rest) {
  size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  rest = SkipBlanks(rest.substr(end));
  return word;
}

// "[nn]" or "[ nn]": a download counter.
bool SkipCounter(std::string_view& rest) {
  if (rest.empty() || rest.front() != '[') return false;
  size_t close = rest.find(']');
  if (close == std::string_view::npos) return false;
  for (char c : rest.substr(1, close - 1))
    if (!IsBlank(c) && !std::isdigit(static_cast<unsigned char>(c))) return false;
  rest = SkipBlanks(rest.substr(close + 1));
  return true;
}

// A size: digits, with thousands separated by commas or dots.
bool IsSize(std::string_view word) {
  std::string digits;
  for (char c : word)
    if (c != ',' && c != '.') digits += c;
  return IsDigits(digits) && std::isdigit(static_cast<unsigned char>(word.front()));
}

// MM-DD-YY, MM/DD/YYYY, DD.MM.YY, YYYY-MM-DD: three runs of digits with "-", "/" or "." between.
bool IsDate(std::string_view word) {
  int parts = 0;
  size_t run = 0;
  for (size_t i = 0; i <= word.size(); ++i) {
    if (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) {
      ++run;
      continue;
    }
    if (run == 0 || run > 4) return false;
    ++parts;
    run = 0;
    if (i < word.size() && word[i] != '-' && word[i] != '/' && word[i] != '.') return false;
  }
  return parts == 3;
}

// The size and date between the name and the description, with the counters around them.
std::string_view SkipFileFacts(std::string_view rest) {
  SkipCounter(rest);
  std::string_view after = rest;
  std::string_view first = TakeWord(after);
  if (!first.empty() && IsDate(first)) {
    rest = after;
  } else if (!first.empty() && IsSize(first)) {
    std::string_view second = TakeWord(after);
    if (IsDate(second)) rest = after;
  }
  SkipCounter(rest);
  return rest;
}

}  // namespace

bool IsDosFileName(std::string_view word) {
  // A word of signs alone ("--", a run of box-drawing characters) is a separator, not a name.
  bool letterOrDigit = false;
  for (char c : word) letterOrDigit = letterOrDigit || std::isalnum(static_cast<unsigned char>(c));
  if (!letterOrDigit) return false;
  size_t dot = word.find('.');
  std::string_view base = word.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : word.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  for (char c : base)
    if (!IsNameChar(c)) return false;
  for (char c : ext)
    if (!IsNameChar(c)) return false;
  return true;
}

std::vector<DescriptionEntry> ReadFilesBbs(std::string_view bytes) {
  std::vector<DescriptionEntry> entries;
  DescriptionEntry* current = nullptr;  // the entry a continuation line adds to
  ForEachTextLine(bytes, [&](std::string_view line) {
    std::string_view rest = SkipBlanks(line);
    if (rest.empty()) {
      current = nullptr;
      return;
    }
    if (rest.size() != line.size()) {
      if (!current) return;
      if (rest.front() == '|') rest.remove_prefix(1);
      current->text += '\n';
      current->text += rest;
      return;
    }
    std::string_view word = TakeWord(rest);
    if (!IsDosFileName(word)) {
      current = nullptr;
      return;
    }
    // A second entry for a name takes its lines with it, and goes at the end.
    entries.push_back(DescriptionEntry{UpperName(word), std::string(SkipFileFacts(rest))});
    current = &entries.back();
  });
  KeepFirstOfEachName(entries);
  return entries;
}

}  // namespace mv::scan
