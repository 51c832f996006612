#pragma once
// Text lines read and written one byte per DOS call.
//
// ReadLine stores up to 79 characters and ends the line with a NUL in place of its CR (a CR LF
// pair is consumed whole; a CR followed by another byte leaves that byte for the next line) or of
// a Ctrl-Z; a longer line is cut after 79 characters and its rest comes back as the next line. A
// lone LF is a character of the line. At the end of the file the characters read so far stay in
// the buffer without a NUL, with status 2. A buffer shorter than 80 bytes cuts lines so that the
// NUL still fits; one of 0 bytes reads nothing (status 3).
//
// WriteLine writes the text up to its NUL, at most 80 bytes, then CR LF as one 2-byte write.
#include <cstdint>
#include <span>

namespace vpc {
class Machine;
}

namespace mv {

constexpr uint16_t kMaxLineRead = 79;
constexpr uint16_t kMaxLineWritten = 80;

enum ReadLineStatus : uint8_t {
  kReadLineDone = 1,
  kReadLineEnd = 2,  // end of file or Ctrl-Z
  kReadLineError = 3,
};

enum WriteLineStatus : uint8_t {
  kWriteLineDone = 1,
  kWriteLineFailed = 2,  // a DOS error of its own, or fewer bytes taken than given (disk full)
  kWriteLineAccessDenied = 3,
  kWriteLineInvalidHandle = 4,
};

// count: characters stored before the NUL (or before the end of the file).
void ReadLine(vpc::Machine& m, const uint16_t& handle, std::span<char> buffer, uint8_t& status, uint16_t& count);
// count: text bytes written, those before a failure.
void WriteLine(vpc::Machine& m, const uint16_t& handle, std::span<const char> text, uint8_t& status,
               uint16_t& count);

}  // namespace mv
