#include "cards/index_area.h"

#include <algorithm>
#include <vector>

namespace mv {
namespace {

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

DosBlock CopyBuffer(DosIo& dos, uint64_t total) {
  size_t wanted = size_t(std::clamp<uint64_t>(total, 1, kCopyChunk));
  DosBlock block(dos, wanted);
  if (block.ok() || block.error() != kDosNoMemory || wanted <= kSmallCopyChunk) return block;
  return DosBlock(dos, kSmallCopyChunk);
}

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

uint16_t InsertBytes(DosIo& dos, uint16_t handle, uint32_t at, uint32_t end, std::span<const uint8_t> insert,
                     const DosBlock& buffer, std::span<const uint8_t> moving) {
  const uint32_t gap = uint32_t(insert.size());
  // The file grows by the gap before anything moves: on a full disk it is cut back and left as it
  // was, instead of half moved.
  const std::vector<uint8_t> zeros(std::min<size_t>(gap, buffer.size()));
  for (uint32_t done = 0; done < gap;) {
    uint16_t piece = uint16_t(std::min<size_t>(zeros.size(), gap - done));
    dos.ToMachine(buffer.at(), std::span<const uint8_t>(zeros).first(piece));
    if (uint16_t e = WritePiece(dos, handle, end + done, buffer.at(), piece)) {
      uint16_t cut = 0;
      if (SeekTo(dos, handle, end) == kDosDone) dos.Write(handle, buffer.at(), 0, cut);
      return e;
    }
    done += piece;
  }
  // From the end down, so nothing is overwritten before it has moved.
  uint32_t top = end;
  while (top > at) {
    uint32_t piece = std::min<uint32_t>(top - at, uint32_t(buffer.size()));
    uint32_t base = top - piece;
    if (base == at && piece + gap <= buffer.size()) {
      // The last piece and the new bytes go out in one write.
      if (moving.size() == piece) dos.ToMachine(buffer.at(gap), moving);
      else if (uint16_t e = ReadPiece(dos, handle, base, buffer.at(gap), uint16_t(piece))) return e;
      dos.ToMachine(buffer.at(), insert);
      return WritePiece(dos, handle, at, buffer.at(), uint16_t(piece + gap));
    }
    if (uint16_t e = ReadPiece(dos, handle, base, buffer.at(), uint16_t(piece))) return e;
    if (uint16_t e = WritePiece(dos, handle, base + gap, buffer.at(), uint16_t(piece))) return e;
    top = base;
  }
  for (size_t done = 0; done < insert.size();) {
    uint16_t piece = uint16_t(std::min(buffer.size(), insert.size() - done));
    dos.ToMachine(buffer.at(), insert.subspan(done, piece));
    if (uint16_t e = WritePiece(dos, handle, uint32_t(at + done), buffer.at(), piece)) return e;
    done += piece;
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
