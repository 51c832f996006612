// Writes through a handle a log's pending writes cover are held back until a commit: the program
// itself reads and seeks as if they were written, other programs (the host file) see the file as
// it was, and the commit leaves exactly the bytes plain writes would have.
#include <functional>
#include <random>

#include "cards/pending_writes.h"
#include "tests/dos_pc_fixture.h"

namespace mv {
namespace {

class PendingWritesTest : public DosPcFixture {
 protected:
  PendingWritesTest() : DosPcFixture("held_writes") {
    StartBareDos();
    buffer_ = DosBlock(io_, 4096);
  }

  uint16_t Create(const char* name) {
    uint16_t h = kDosClosedHandle;
    EXPECT_EQ(io_.Create(name, kDosAttrNormal, h), kDosDone);
    return h;
  }
  void WriteAt(uint16_t h, uint32_t at, const std::vector<uint8_t>& bytes) {
    uint32_t position = 0;
    uint16_t done = 0;
    ASSERT_EQ(io_.Seek(h, kDosFromStart, int32_t(at), position), kDosDone);
    io_.ToMachine(buffer_.at(), bytes);
    ASSERT_EQ(io_.Write(h, buffer_.at(), uint16_t(bytes.size()), done), kDosDone);
    ASSERT_EQ(done, bytes.size());
  }
  std::vector<uint8_t> ReadAt(uint16_t h, uint32_t at, uint16_t count) {
    uint32_t position = 0;
    uint16_t done = 0;
    EXPECT_EQ(io_.Seek(h, kDosFromStart, int32_t(at), position), kDosDone);
    EXPECT_EQ(io_.Read(h, buffer_.at(), count, done), kDosDone);
    std::vector<uint8_t> bytes(done);
    io_.FromMachine(bytes, buffer_.at());
    uint32_t after = 0;
    EXPECT_EQ(io_.Seek(h, kDosFromCurrent, 0, after), kDosDone);
    EXPECT_EQ(after, at + done) << "the position after the read";
    return bytes;
  }
  uint32_t Size(uint16_t h) {
    uint32_t size = 0;
    EXPECT_EQ(io_.Size(h, size), kDosDone);
    return size;
  }

  DosIo io_{machine};
  PendingWrites pending_{io_};
  DosBlock buffer_;
};

// The same writes through a kept handle and a plain one, over one another, past the end and
// leaving gaps: after each, reads anywhere and the size agree; the host file of the kept one
// stays as it was until the commit, and is then the plain one's byte for byte.
TEST_F(PendingWritesTest, AKeptHandleReadsItsHeldWritesAndTheCommitLeavesWhatPlainWritesWould) {
  const uint16_t kept = Create("C:\\KEPT.DAT"), plain = Create("C:\\PLAIN.DAT");
  std::mt19937 rng(17);
  const std::vector<uint8_t> start(3000, 0x5A);
  WriteAt(kept, 0, start);
  WriteAt(plain, 0, start);
  for (size_t limit : {size_t(1) << 20, size_t(700)}) {  // all held, and now and then more than may be
    SCOPED_TRACE("limit " + std::to_string(limit));
    ASSERT_EQ(io_.Commit(kept), kDosDone);
    const std::vector<uint8_t> committed = ReadHostFile(dir / "kept.dat");
    pending_.Cover(kept, limit);
    for (int step = 0; step < 300; ++step) {
      const uint32_t at = rng() % 6000;
      std::vector<uint8_t> bytes(1 + rng() % 300);
      for (uint8_t& b : bytes) b = uint8_t(rng());
      ASSERT_NO_FATAL_FAILURE(WriteAt(kept, at, bytes));
      ASSERT_NO_FATAL_FAILURE(WriteAt(plain, at, bytes));
      ASSERT_EQ(Size(kept), Size(plain)) << "step " << step;
      const uint32_t from = rng() % 6500;
      const uint16_t count = uint16_t(1 + rng() % 2000);
      ASSERT_EQ(ReadAt(kept, from, count), ReadAt(plain, from, count)) << "step " << step << " at " << from;
      bool nothingLost = true;
      pending_.TakeRecorded(nothingLost);
      if (limit > 1000) {
        ASSERT_TRUE(nothingLost);
        ASSERT_EQ(ReadHostFile(dir / "kept.dat"), committed) << "another program saw a held write";
      }
    }
    ASSERT_EQ(io_.Commit(kept), kDosDone);
    ASSERT_EQ(io_.Commit(plain), kDosDone);
    EXPECT_EQ(ReadHostFile(dir / "kept.dat"), ReadHostFile(dir / "plain.dat"));
    pending_.Uncover(kept);
  }
  ASSERT_EQ(io_.Close(kept), kDosDone);
  ASSERT_EQ(io_.Close(plain), kDosDone);
}

// A cut, a close, the end of covering and unlocking each put what is held into the file first.
TEST_F(PendingWritesTest, WhatIsHeldReachesTheFileBeforeACutACloseAnUnlockOrTheEndOfCovering) {
  const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* what;
    std::vector<uint8_t> after;  // the host file once `act` is done
    std::function<void(DosIo&, PendingWrites&, uint16_t)> act;
  } cases[] = {
      {"cut", {1, 2, 3, 4, 5},
       [](DosIo& io, PendingWrites&, uint16_t h) {
         uint32_t p = 0;
         uint16_t done = 0;
         ASSERT_EQ(io.Seek(h, kDosFromStart, 5, p), kDosDone);
         ASSERT_EQ(io.Write(h, vpc::FarPtr{}, 0, done), kDosDone);
       }},
      {"close", bytes, [](DosIo& io, PendingWrites&, uint16_t h) { ASSERT_EQ(io.Close(h), kDosDone); }},
      {"end of covering", bytes, [](DosIo&, PendingWrites& pending, uint16_t h) { pending.Uncover(h); }},
      {"unlock", bytes,
       [](DosIo& io, PendingWrites&, uint16_t h) {
         ASSERT_EQ(io.Lock(h, 0, 1), kDosDone);
         ASSERT_EQ(io.Unlock(h, 0, 1), kDosDone);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t h = Create("C:\\HELD.DAT");
    pending_.Cover(h, 1 << 16);
    ASSERT_NO_FATAL_FAILURE(WriteAt(h, 0, bytes));
    ASSERT_TRUE(ReadHostFile(dir / "held.dat").empty());
    c.act(io_, pending_, h);
    EXPECT_EQ(ReadHostFile(dir / "held.dat"), c.after);
    pending_.Uncover(h);
    io_.Close(h);
    bool nothingLost = true;
    pending_.TakeRecorded(nothingLost);
  }
}

}  // namespace
}  // namespace mv
