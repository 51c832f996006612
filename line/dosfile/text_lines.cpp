#include "line/dosfile/text_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "line/dosfile/dos_calls.h"
#include "platform/machine/machine.h"
#include "platform/machine/short_copy.h"

namespace mv {

using namespace dosfile;

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCtrlZ = 0x1A;

enum class ByteRead { kByte, kEnd, kError };

// Reads up to n bytes to `offset` in the transfer area; false when DOS failed.
bool readChunk(vpc::Machine& m, uint16_t handle, size_t offset, size_t n, size_t& got) {
  vpc::Regs r;
  r.setAh(kDosRead);
  r.bx = handle;
  r.cx = uint16_t(n);
  r.ds = kTransferArea.seg;
  r.dx = uint16_t(kTransferArea.off + offset);
  if (!CallDos(m, r)) return false;
  got = r.ax;
  return true;
}

ByteRead readByte(vpc::Machine& m, uint16_t handle, uint8_t& byte) {
  size_t got = 0;
  if (!readChunk(m, handle, 0, 1, got)) return ByteRead::kError;
  if (got == 0) return ByteRead::kEnd;
  byte = m.read8(kTransferArea);
  return ByteRead::kByte;
}

// Moves the file position back over n bytes read too many.
void stepBack(vpc::Machine& m, uint16_t handle, size_t n = 1) {
  vpc::Regs r;
  r.ax = uint16_t(kDosSeek << 8 | kDosFromCurrent);
  r.bx = handle;
  const uint32_t offset = uint32_t(-int32_t(n));  // CX:DX
  r.cx = uint16_t(offset >> 16);
  r.dx = uint16_t(offset);
  CallDos(m, r);
}

// Writes `n` bytes that stand at `offset` in the transfer area; a failure gives its status.
bool writeBytes(vpc::Machine& m, uint16_t handle, size_t offset, uint16_t n, uint8_t& status) {
  vpc::Regs r;
  r.setAh(kDosWrite);
  r.bx = handle;
  r.cx = n;
  r.ds = kTransferArea.seg;
  r.dx = uint16_t(kTransferArea.off + offset);
  if (CallDos(m, r)) {
    if (r.ax == n) return true;
    status = kWriteLineFailed;
    return false;
  }
  switch (r.ax) {
    case kDosAccessDenied: status = kWriteLineAccessDenied; break;
    case kDosInvalidHandle: status = kWriteLineInvalidHandle; break;
    default: status = kWriteLineFailed; break;
  }
  return false;
}

// Handles below this are the standard devices, which cannot move back.
constexpr uint16_t kFirstFileHandle = 5;

// Where the line's characters end: the first CR or Ctrl-Z, or `got` when neither came. A line is
// read at every call, so both bytes are looked for at once, sixteen bytes at a time.
size_t lineLength(const uint8_t* bytes, size_t got) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(char(kCarriageReturn)), z = _mm_set1_epi8(char(kCtrlZ));
  auto hits = [&](size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, z))));
  };
  for (; i + 16 <= got; i += 16)
    if (unsigned h = hits(i)) return i + size_t(std::countr_zero(h));
  if (i < got && got >= 16) {
    // The last bytes: sixteen that end at `got`, without those already looked at.
    const size_t from = got - 16;
    if (unsigned h = hits(from) >> (i - from)) return i + size_t(std::countr_zero(h));
    return got;
  }
#endif
  for (; i < got; ++i)
    if (bytes[i] == kCarriageReturn || bytes[i] == kCtrlZ) return i;
  return got;
}

// What follows a line cut at its length is most often just its CR LF.
constexpr size_t kShortLook = 2;

// The line at once: one read of as many bytes as the line's characters could be (after a cut
// line, a short look first and the rest only if the line goes on), then the file position moved
// back over what reading byte by byte would have left, so the caller sees the same line, status
// and position. A failed read is a read error after the characters before it.
void readLineAtOnce(vpc::Machine& m, uint16_t handle, std::span<char> buffer, size_t limit, uint8_t& status,
                    uint16_t& count) {
  const uint8_t* bytes = m.span(kTransferArea, kTransferAreaSize);  // low memory: never wraps
  const size_t first = NoteOf(m, handle) == kNoteLineCut ? std::min(limit, kShortLook) : limit;
  SetNote(m, handle, kNoteNone);
  size_t got = 0;
  if (!readChunk(m, handle, 0, first, got)) {
    status = kReadLineError;
    count = 0;
    return;
  }
  size_t n = lineLength(bytes, got);
  if (n == first && first < limit) {
    // The short look held no end of line: the rest of the line's characters.
    size_t more = 0;
    if (!readChunk(m, handle, first, limit - first, more)) {
      vpc::CopyShort(buffer.data(), bytes, first);
      status = kReadLineError;
      count = uint16_t(first);
      return;
    }
    got += more;
    n = first + lineLength(bytes + first, more);
  }
  n = std::min(n, limit);  // as read: the bound of the copy into the caller's buffer, made plain
  vpc::CopyShort(buffer.data(), bytes, n);
  if (n < got) {
    const uint8_t byte = bytes[n];
    buffer[n] = '\0';
    count = uint16_t(n);
    size_t used = n + 1;
    if (byte == kCtrlZ) {
      status = kReadLineEnd;
    } else {
      status = kReadLineDone;
      if (used < got) {
        if (bytes[used] == kLineFeed) ++used;
      } else {
        // The CR was the last byte read: its LF, if it has one, is still in the file.
        uint8_t next = 0;
        if (readByte(m, handle, next) == ByteRead::kByte && next != kLineFeed) stepBack(m, handle);
      }
    }
    if (got > used) stepBack(m, handle, got - used);
    return;
  }
  count = uint16_t(n);
  if (n < limit) {
    status = kReadLineEnd;  // the end of the file: the characters stay without a NUL
    return;
  }
  buffer[n] = '\0';  // a full line; the rest of a longer one comes back as the next line
  status = kReadLineDone;
  SetNote(m, handle, kNoteLineCut);
}

}  // namespace

void ReadLine(vpc::Machine& m, const uint16_t& handle, std::span<char> buffer, uint8_t& status, uint16_t& count) {
  count = 0;
  if (buffer.empty()) {
    status = kReadLineError;
    return;
  }
  const size_t limit = std::min<size_t>(kMaxLineRead, buffer.size() - 1);
  if (handle >= kFirstFileHandle) {
    readLineAtOnce(m, handle, buffer, limit, status, count);
    return;
  }
  size_t n = 0;
  for (; n < limit; ++n) {
    uint8_t byte = 0;
    ByteRead got = readByte(m, handle, byte);
    if (got != ByteRead::kByte) {
      status = got == ByteRead::kEnd ? kReadLineEnd : kReadLineError;
      count = uint16_t(n);
      return;
    }
    if (byte == kCtrlZ) {
      buffer[n] = '\0';
      status = kReadLineEnd;
      count = uint16_t(n);
      return;
    }
    if (byte == kCarriageReturn) {
      uint8_t next = 0;
      // A byte after the CR that is not its LF begins the next line.
      if (readByte(m, handle, next) == ByteRead::kByte && next != kLineFeed) stepBack(m, handle);
      buffer[n] = '\0';
      status = kReadLineDone;
      count = uint16_t(n);
      return;
    }
    buffer[n] = char(byte);
  }
  buffer[n] = '\0';
  status = kReadLineDone;
  count = uint16_t(n);
}

void WriteLine(vpc::Machine& m, const uint16_t& handle, std::span<const char> text, uint8_t& status,
               uint16_t& count) {
  size_t n = 0;
  while (n < text.size() && n < kMaxLineWritten && text[n] != '\0') ++n;
  m.writeBlock(kTransferArea, text.data(), n);
  m.write8(transferAt(n), kCarriageReturn);
  m.write8(transferAt(n + 1), kLineFeed);
  count = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!writeBytes(m, handle, i, 1, status)) return;
    ++count;
  }
  if (!writeBytes(m, handle, n, 2, status)) return;
  status = kWriteLineDone;
}

}  // namespace mv
