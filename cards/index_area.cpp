#include "cards/index_area.h"

#include <algorithm>
#include <array>
#include <vector>

#include "line/text/byte_order.h"

namespace mv {
namespace {

// A program killed in the middle of a write leaves it cut at a page boundary of the file: the
// system copies a write in a page at a time and stops only between pages. So an insert writes at
// most one page at a time, the highest first: wherever it stops, every byte the file held is
// still in it, where it was or where it was going (card_recovery.cpp takes such a stop apart).
constexpr uint32_t kPageSize = 4096;

// The start of the highest piece of [from, to) that one write may take: inside one page and
// within `room` bytes (then inside one aligned piece of the largest power of two `room` holds).
uint32_t TopPiece(uint32_t from, uint32_t to, size_t room) {
  uint32_t unit = kPageSize;
  while (unit > room && unit > 1) unit /= 2;
  return std::max(from, (to - 1) / unit * unit);
}

uint16_t SeekTo(DosIo& dos, uint16_t handle, uint32_t offset) {
  uint32_t position = 0;
  return dos.Seek(handle, kDosFromStart, int32_t(offset), position);
}

uint16_t ReadPiece(DosIo& dos, uint16_t handle, uint32_t offset, vpc::FarPtr to, uint16_t count) {
  if (uint16_t e = SeekTo(dos, handle, offset)) return e;
  uint16_t done = 0;
  if (uint16_t e = dos.Read(handle, to, count, done)) return e;
  return done == count ? uint16_t(kDosDone) : uint16_t(kDosShortTransfer);
}

uint16_t WritePiece(DosIo& dos, uint16_t handle, uint32_t offset, vpc::FarPtr from, uint16_t count) {
  if (uint16_t e = SeekTo(dos, handle, offset)) return e;
  uint16_t done = 0;
  if (uint16_t e = dos.Write(handle, from, count, done)) return e;
  return done == count ? uint16_t(kDosDone) : uint16_t(kDosShortTransfer);
}

}  // namespace

uint16_t CopyFileBytes(DosIo& dos, uint16_t from, uint32_t fromOffset, uint16_t to, uint32_t toOffset,
                       uint64_t total) {
  DosBlock buffer = CopyBuffer(dos, total);
  if (!buffer.ok()) return buffer.error();
  for (uint64_t moved = 0; moved < total;) {
    uint16_t piece = uint16_t(std::min<uint64_t>(buffer.size(), total - moved));
    if (uint16_t e = ReadPiece(dos, from, uint32_t(fromOffset + moved), buffer.at(), piece)) return e;
    if (uint16_t e = WritePiece(dos, to, uint32_t(toOffset + moved), buffer.at(), piece)) return e;
    moved += piece;
  }
  return kDosDone;
}

uint16_t CopyToFreshFile(DosIo& dos, uint16_t from, uint32_t fromOffset, uint16_t to, uint32_t toOffset,
                         uint64_t total) {
  if (total > 0 && total <= 0xFFFFFFFFu) {
    DosBlock request(dos, 16);
    if (request.ok()) {
      std::array<uint8_t, 16> bytes{};
      PutLe16(bytes, 0, from);
      PutLe16(bytes, 2, to);
      PutLe32(bytes, 4, fromOffset);
      PutLe32(bytes, 8, toOffset);
      PutLe32(bytes, 12, uint32_t(total));
      dos.ToMachine(request.at(), bytes);
      vpc::Regs r;
      r.ax = uint16_t(kDosCopyRange << 8);
      r.ds = request.at().seg;
      r.dx = request.at().off;
      r.setCarry(true);  // a machine without the call leaves it set
      dos.machine().int86(kDosVector, r);
      if (!r.carry()) return kDosDone;
    }
  }
  return CopyFileBytes(dos, from, fromOffset, to, toOffset, total);
}

uint16_t InsertBytes(DosIo& dos, uint16_t handle, uint32_t at, uint32_t end, std::span<const uint8_t> insert,
                     const DosBlock& buffer, std::span<const uint8_t> moving) {
  const bool known = moving.size() == end - at;
  const uint32_t gap = uint32_t(insert.size());
  // The file grows by the gap before anything moves: on a full disk it is cut back and left as it
  // was, instead of half moved.
  const std::vector<uint8_t> zeros(std::min<size_t>(gap, buffer.size()));
  for (uint32_t top = end + gap; top > end;) {
    const uint32_t base = TopPiece(end, top, zeros.size());
    const uint16_t piece = uint16_t(top - base);
    dos.ToMachine(buffer.at(), std::span<const uint8_t>(zeros).first(piece));
    if (uint16_t e = WritePiece(dos, handle, base, buffer.at(), piece)) {
      uint16_t cut = 0;
      if (SeekTo(dos, handle, end) == kDosDone) dos.Write(handle, buffer.at(), 0, cut);
      return e;
    }
    top = base;
  }
  // [at, end + gap) becomes `insert` and then the bytes [at, end), written from the top down, so
  // nothing is overwritten before it has moved.
  for (uint32_t top = end + gap; top > at;) {
    const uint32_t base = TopPiece(at, top, buffer.size());
    const uint32_t moved = std::max(base, at + gap);  // [moved, top) comes from [moved - gap, top - gap)
    if (moved < top && known) {
      dos.ToMachine(buffer.at(moved - base), moving.subspan(moved - gap - at, top - moved));
    } else if (moved < top) {
      if (uint16_t e = ReadPiece(dos, handle, moved - gap, buffer.at(moved - base), uint16_t(top - moved))) return e;
    }
    if (base < at + gap) {
      const size_t from = base - at;
      dos.ToMachine(buffer.at(), insert.subspan(from, std::min<size_t>(top - base, gap - from)));
    }
    if (uint16_t e = WritePiece(dos, handle, base, buffer.at(), uint16_t(top - base))) return e;
    top = base;
  }
  return kDosDone;
}

uint16_t RemoveBytes(DosIo& dos, uint16_t handle, uint32_t at, uint32_t end, uint32_t gap, const DosBlock& buffer) {
  for (uint32_t base = at + gap; base < end;) {
    uint32_t piece = std::min<uint32_t>(end - base, uint32_t(buffer.size()));
    if (uint16_t e = ReadPiece(dos, handle, base, buffer.at(), uint16_t(piece))) return e;
    if (uint16_t e = WritePiece(dos, handle, base - gap, buffer.at(), uint16_t(piece))) return e;
    base += piece;
  }
  if (uint16_t e = SeekTo(dos, handle, end - gap)) return e;
  uint16_t done = 0;
  return dos.Write(handle, buffer.at(), 0, done);
}

}  // namespace mv
