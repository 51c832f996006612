#pragma once
// Moving the bytes of an index area: copying it between a card file and its work file, and
// opening or closing the gap of one entry inside the work file.
#include <cstdint>
#include <span>

#include "cards/dos_io.h"

namespace mv {

// Copies `total` bytes from one open file to another. kDosNoMemory when not even the small
// buffer can be had.
uint16_t CopyFileBytes(DosIo& dos, uint16_t from, uint32_t fromOffset, uint16_t to, uint32_t toOffset,
                       uint64_t total);

// As CopyFileBytes, but DOS copies inside the host where it can (no bytes through the machine's
// memory), else through a buffer. Only for files none of whose writes DosIo holds or keeps, as a
// work file just created: the copy does not go through those writes.
uint16_t CopyToFreshFile(DosIo& dos, uint16_t from, uint32_t fromOffset, uint16_t to, uint32_t toOffset,
                         uint64_t total);

// Moves the bytes [at, end) up by insert.size() and writes `insert` into the gap at `at`.
// `moving`, when the caller knows them, are the bytes [at, end): they are not read again.
uint16_t InsertBytes(DosIo& dos, uint16_t handle, uint32_t at, uint32_t end, std::span<const uint8_t> insert,
                     const DosBlock& buffer, std::span<const uint8_t> moving = {});
// Moves the bytes [at + gap, end) down to `at` and ends the file at end - gap.
uint16_t RemoveBytes(DosIo& dos, uint16_t handle, uint32_t at, uint32_t end, uint32_t gap, const DosBlock& buffer);

}  // namespace mv
