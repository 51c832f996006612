// The two files the door reads at start: its own marvoth.cfg and the board's drop file door.sys.
#include <array>
#include <string>

#include "door/door_flow.h"
#include "line/dosfile/dosfile.h"
#include "line/text/text_columns.h"

namespace mv {

namespace {

// A text file open for reading line by line, closed when it goes.
class LineReader {
 public:
  LineReader(vpc::Machine& m, const char* path) : m_(m) {
    OpenFile(m_, std::span<const char>(path, std::char_traits<char>::length(path) + 1), handle_, kOpenRead,
             openStatus_);
  }
  ~LineReader() {
    uint8_t status = 0;
    if (open()) CloseFile(m_, handle_, status);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool open() const { return openStatus_ == kOpenDone; }
  uint8_t openStatus() const { return openStatus_; }

  // One piece as ReadLine gives it: at most 79 characters.
  std::string piece(uint8_t& status, uint16_t& count) {
    std::array<char, kTextChars + 1> buffer{};
    count = 0;
    ReadLine(m_, handle_, buffer, status, count);
    if (count > kMaxLineRead) count = kMaxLineRead;
    return std::string(buffer.data(), count);
  }

  // A whole line: the pieces of a line longer than 79 characters are joined again, so that a
  // long line does not shift the numbers of the lines after it.
  std::string line(uint8_t& status) {
    uint16_t count = 0;
    std::string text = piece(status, count);
    while (status == kReadLineDone && count == kMaxLineRead) text += piece(status, count);
    return text;
  }

 private:
  vpc::Machine& m_;
  uint16_t handle_ = 0;
  uint8_t openStatus_ = 0;
};

std::string missingNote(const char* file, uint8_t openStatus) {
  return std::string(file) + (openStatus == kOpenFailed ? " is missing" : " cannot be opened");
}

// door.sys line numbers and the caller record fields they fill.
struct DropLine {
  int number;
  const char* field;
};
constexpr std::array<DropLine, 13> kDropLines{{{1, "comm?"},
                                                {2, "baud"},
                                                {3, "data bits"},
                                                {5, "baud rate"},
                                                {10, "name"},
                                                {11, "where"},
                                                {12, "phone"},
                                                {14, "p word"},
                                                {15, "security"},
                                                {19, "time left"},
                                                {21, "lines per"},
                                                {27, "transfer method"},
                                                {32, "b/day"}}};
constexpr int kMaxFilesLine = 46;
constexpr int kFilesTodayLine = 47;

std::string cutText(std::string text) {
  if (text.size() > kTextChars) text.resize(kTextChars);
  return text;
}

}  // namespace

void ReadDoorConfiguration(Door& door) {
  DoorSession& s = door.session;
  LineReader file(door.machine, "marvoth.cfg");
  if (!file.open()) {
    s.operatorNotes.push_back(missingNote("marvoth.cfg", file.openStatus()) + ": no CD drive, no door directory");
    return;
  }
  uint8_t status = 0;
  uint16_t count = 0;
  std::array<char, kTextChars + 1> drive{};
  std::string first = file.piece(status, count);
  std::copy(first.begin(), first.end(), drive.begin());
  TrimRight(drive);
  s.cdDrive = drive.data();
  if (status == kReadLineError) {
    s.operatorNotes.push_back("marvoth.cfg cannot be read");
    return;
  }
  if (status == kReadLineDone) s.doorDirectory = file.piece(status, count);
  if (status == kReadLineError) s.operatorNotes.push_back("marvoth.cfg cannot be read");
}

void ReadDropFile(Door& door) {
  DoorSession& s = door.session;
  LineReader file(door.machine, "door.sys");
  if (!file.open()) {
    s.operatorNotes.push_back(missingNote("door.sys", file.openStatus()) + ": no caller data, no time left");
    return;
  }
  uint8_t status = kReadLineDone;
  // A read error ends the file as its end does.
  for (int number = 1; status == kReadLineDone; ++number) {
    std::string text = file.line(status);
    if (status == kReadLineError) {
      s.operatorNotes.push_back("door.sys cannot be read after line " + std::to_string(number - 1));
      break;
    }
    if (number == kMaxFilesLine) s.maxFilesText = cutText(text);
    if (number == kFilesTodayLine) s.filesTodayText = cutText(text);
    for (const DropLine& d : kDropLines)
      if (d.number == number) door.caller.Set(d.field, text);
  }
}

}  // namespace mv
