#pragma once
// The bytes of a card file's commit log ("<card file's name>.~LG", beside it): a head naming the
// files its records write, then records, each one commit. All integers little-endian.
//
// Head, kLogHeadSize bytes at offset 0:
//   [0]4    signature "MVLG" (0x474C564D)
//   [4]2    version (kLogVersion)
//   [6]2    number of files n (at most kLogMaxFiles)
//   [8]4    sequence number of the first record; the records before a checkpoint have smaller ones
//   [12]16n each file's name in the card file's directory, NUL-padded (no drive, no separator)
//   ...     zeros
//   [508]4  check (CRC-32) over bytes 0..507
// Records follow one after the other from kLogHeadSize:
//   [0]4    signature "MVRC" (0x4352564D)
//   [4]4    sequence number: the head's first, then one more each
//   [8]4    body length L
//   [12]L   body: one or more writes, one after the other, filling it exactly
//   [12+L]4 check (CRC-32) over bytes 4 .. 12+L-1 (sequence, length and body)
// A write in a body:
//   [0]1    the file's number in the head (0 .. n-1)
//   [1]1    kind: kLogWriteBytes (bytes at the offset) or kLogWriteCut (the file ends at the offset)
//   [2]4    offset in the file
//   [6]4    length: of the bytes that follow (a cut has none, and 0 here)
//   [10]    the bytes
//
// The first record that is cut short, fails its check or is not the next in sequence is where
// the log ends: it was never committed. A whole record (its check right) whose fields no writer
// writes (an unknown kind, a file the head lacks, a length past the body, an offset past any
// size the file can have) means the log is not one this system wrote, and it is refused whole.
#include <cstdint>
#include <span>

namespace mv {

constexpr uint32_t kLogHeadSize = 512;
constexpr uint32_t kLogSize = 256 * 1024;  // head and records; written once at the start

constexpr uint32_t kLogHeadSignature = 0x474C564D;    // "MVLG"
constexpr uint32_t kLogRecordSignature = 0x4352564D;  // "MVRC"
constexpr uint16_t kLogVersion = 1;

constexpr size_t kLogVersionAt = 4;
constexpr size_t kLogFileCountAt = 6;
constexpr size_t kLogFirstSequenceAt = 8;
constexpr size_t kLogNamesAt = 12;
constexpr size_t kLogNameSlot = 16;
constexpr size_t kLogHeadCheckAt = kLogHeadSize - 4;
constexpr size_t kLogMaxFiles = (kLogHeadCheckAt - kLogNamesAt) / kLogNameSlot;

constexpr size_t kLogRecordSequenceAt = 4;
constexpr size_t kLogRecordLengthAt = 8;
constexpr size_t kLogRecordBodyAt = 12;
constexpr uint32_t kLogRecordOverhead = 16;  // signature, sequence, length, check

constexpr size_t kLogWriteFileAt = 0;
constexpr size_t kLogWriteKindAt = 1;
constexpr size_t kLogWriteOffsetAt = 2;
constexpr size_t kLogWriteLengthAt = 6;
constexpr size_t kLogWriteHeaderSize = 10;

enum LogWriteKind : uint8_t { kLogWriteBytes = 0, kLogWriteCut = 1 };

// A log is never made larger than kLogSize; one much larger is no log of ours.
constexpr uint32_t kLargestLog = 64u << 20;
// DOS seeks take a signed 32-bit offset: no file of a catalog reaches past this.
constexpr uint32_t kLargestLoggedFile = 0x7FFFFFFFu;

// The check of heads and records: CRC-32 (the polynomial of zip files).
uint32_t LogCheck(std::span<const uint8_t> bytes);

}  // namespace mv
