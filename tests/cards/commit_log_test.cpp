// A commit log left beside a card file is applied only when every field of every whole record is
// one a writer writes: a record whose check is right but whose writes make no sense refuses the
// log whole, and no file is touched.
#include "cards/commit_log.h"

#include <functional>

#include "cards/log_reader.h"
#include "cards/log_writer.h"
#include "line/text/byte_order.h"
#include "tests/cards/card_fixture.h"

namespace mv {
namespace {

using Bytes = std::vector<uint8_t>;

// One write of a record's body, spelled out field by field.
Bytes Write(uint8_t file, uint8_t kind, uint32_t offset, uint32_t length, const Bytes& bytes) {
  // `length` goes into the header as given and need not match `bytes`, so a case can claim 3 bytes
  // while carrying 2.
  Bytes w(kLogWriteHeaderSize + bytes.size());
  w[kLogWriteFileAt] = file;
  w[kLogWriteKindAt] = kind;
  PutLe32(w, kLogWriteOffsetAt, offset);
  PutLe32(w, kLogWriteLengthAt, length);
  for (size_t i = 0; i < bytes.size(); ++i) w[kLogWriteHeaderSize + i] = bytes[i];
  return w;
}

// A record around `body`, whole: its check is right whatever the body says.
Bytes Record(uint32_t sequence, const Bytes& body) {
  // The 4 bytes past the body hold the check. An empty body still makes a whole record.
  Bytes r(kLogRecordBodyAt + body.size() + 4);
  PutLe32(r, 0, kLogRecordSignature);
  PutLe32(r, kLogRecordSequenceAt, sequence);
  PutLe32(r, kLogRecordLengthAt, uint32_t(body.size()));
  for (size_t i = 0; i < body.size(); ++i) r[kLogRecordBodyAt + i] = body[i];
  // The check leaves out the 4 signature bytes in front and its own 4 at the end, hence the size
  // less 8. It must be set last, since it covers the sequence, the length and the body.
  PutLe32(r, r.size() - 4, LogCheck(std::span(r).subspan(4, r.size() - 8)));
  return r;
}

class CommitLogTest : public CardFixture {
 protected:
  // Two files the log names, and a log whose first record writes both soundly, then `second`.
  void LeaveLog(const Bytes& second, const Bytes& head = EncodeLogHead({"A.DAT", "B.DAT"}, 7)) {
    // Both files are written anew on each call, so every case of a loop starts from the same 100
    // and 50 bytes.
    WriteHostFile(dir / "a.dat", Bytes(100, 'a'));
    WriteHostFile(dir / "b.dat", Bytes(50, 'b'));
    Bytes log = head;
    // Applied, this record puts xyz at 10 to 12 of a.dat and cuts b.dat from 50 bytes to 20, so a
    // log applied even in part shows in both files.
    Bytes body = Write(0, kLogWriteBytes, 10, 3, {'x', 'y', 'z'});
    const Bytes cut = Write(1, kLogWriteCut, 20, 0, {});
    body.insert(body.end(), cut.begin(), cut.end());
    // The sequences 7 and 8 go on from the 7 the default head is given.
    for (const Bytes& r : {Record(7, body), Record(8, second)}) log.insert(log.end(), r.begin(), r.end());
    // Fills the log up to its full size with zeros after the second record.
    log.resize(kLogSize);
    WriteHostFile(dir / "t.~lg", log);
  }
  uint32_t replayed = 0;
  std::string problem;
};

TEST_F(CommitLogTest, ASoundLogIsAppliedInOrderAndGoes) {
  // Offset 99 is the last byte of a.dat: the first byte written replaces it and the second makes
  // the file 101 bytes long.
  LeaveLog(Write(0, kLogWriteBytes, 99, 2, {'!', '?'}));
  EXPECT_EQ(ReplayCommitLog(store->dos(), "C:\\T.CRD", replayed, false, &problem), ReplayStatus::kApplied);
  // Records are counted, not writes: the two records hold three writes.
  EXPECT_EQ(replayed, 2u);
  Bytes a(100, 'a');
  a[10] = 'x', a[11] = 'y', a[12] = 'z', a[99] = '!';
  a.push_back('?');
  EXPECT_EQ(ReadHostFile(dir / "a.dat"), a);
  EXPECT_EQ(ReadHostFile(dir / "b.dat"), Bytes(20, 'b'));
  EXPECT_FALSE(fs::exists(dir / "t.~lg"));
}

TEST_F(CommitLogTest, AWholeRecordNoWriterWritesRefusesTheLogAndTouchesNothing) {
  struct Case {
    const char* what;
    Bytes second;
    // Expected word for word both from the replay and from the inspection.
    const char* said;
  };
  const Bytes two{'1', '2'};
  // Messages count records and writes from 1 but files from 0, so with two names in the head, file
  // 2 is the first number out of range. The last offset is 50 + 262144 = 262194, the length of
  // b.dat plus a whole log.
  const std::vector<Case> cases{
      {"unknown kind", Write(0, 7, 0, 2, two), "record 2: write 1 is of unknown kind 7"},
      {"length beyond the record", Write(0, kLogWriteBytes, 0, 3, two),
       "record 2: write 1 of 3 bytes reaches past the record's end"},
      {"a write's header cut by the record's end", Bytes{0, 0, 0}, "record 2: write 1 is cut short by the record's end"},
      {"file number beyond the head", Write(2, kLogWriteBytes, 0, 2, two), "record 2: write 1 names file 2 of 2"},
      {"a cut that carries bytes", Write(1, kLogWriteCut, 0, 2, two), "record 2: write 1 cuts the file but carries 2 bytes"},
      {"offset beyond any size", Write(0, kLogWriteBytes, 0x7FFFFFFF, 2, two),
       "record 2: write 1 at offset 2147483647 reaches past any file's size"},
      {"offset beyond the file and the log", Write(1, kLogWriteBytes, 50 + kLogSize, 2, two),
       "record 2: write 1 at offset 262194 reaches past any size B.DAT can have"},
      {"no write at all", Bytes{}, "record 2: holds no write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LeaveLog(c.second);
    const Bytes log = ReadHostFile(dir / "t.~lg");
    // Cleared so that the text of the case before cannot pass for this one's.
    problem.clear();
    EXPECT_EQ(ReplayCommitLog(store->dos(), "C:\\T.CRD", replayed, false, &problem), ReplayStatus::kCorrupt);
    EXPECT_EQ(problem, c.said);
    // The fault is in record 2, so a replay that applied each record as it read it would already
    // have changed both files here.
    EXPECT_EQ(ReadHostFile(dir / "a.dat"), Bytes(100, 'a'));
    EXPECT_EQ(ReadHostFile(dir / "b.dat"), Bytes(50, 'b'));
    EXPECT_EQ(ReadHostFile(dir / "t.~lg"), log);
    // Inspecting after the refused replay shows that the log left in place still gives the same
    // reason.
    EXPECT_EQ(InspectCommitLog(store->dos(), "C:\\T.CRD").corruption, c.said);
  }
}

TEST_F(CommitLogTest, AHeadNoWriterWritesRefusesTheLog) {
  // Both records are sound here, so only the head's second name, which leads out of the directory,
  // can refuse the log.
  Bytes outside = EncodeLogHead({"A.DAT", "..\\B.DAT"}, 7);
  LeaveLog(Write(0, kLogWriteBytes, 0, 1, {'1'}), outside);
  EXPECT_EQ(ReplayCommitLog(store->dos(), "C:\\T.CRD", replayed, false, &problem), ReplayStatus::kCorrupt);
  EXPECT_EQ(problem, "its head's file 1 has no plain name in the card file's directory");
  EXPECT_EQ(ReadHostFile(dir / "a.dat"), Bytes(100, 'a'));
  EXPECT_EQ(DescribeCorruptLog("C:\\T.CRD", problem),
            "the commit log T.~LG is damaged (its head's file 1 has no plain name in the card file's directory): "
            "nothing of it was applied, and it is kept");
}

}  // namespace
}  // namespace mv
