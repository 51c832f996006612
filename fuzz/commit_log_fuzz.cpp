// A commit log left beside a card file, replayed: the input gives the records' bodies (their
// writes), and each is sealed with its sequence number and check as a writer seals it, so the
// fuzzer reaches the checks of every field. A log refused leaves every file as it was; one
// applied leaves no log behind.
#include <cstdlib>

#include "cards/commit_log.h"
#include "cards/log_writer.h"
#include "fuzz/fuzz_pc.h"
#include "line/text/byte_order.h"

namespace {

constexpr std::string_view kRecordMarker = "\n--next record--\n";
constexpr size_t kMostRecords = 16;
const std::vector<std::string> kFiles = {"A.DAT", "B.DAT", "C.DAT"};

std::string FileBytes(size_t i) { return std::string(64 + 100 * i, char('a' + i)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mv;
  using namespace mv::fuzz;
  if (size == 0) return 0;
  EmptyScratch();
  const size_t files = 1 + data[0] % kFiles.size();
  const std::vector<std::string> names(kFiles.begin(), kFiles.begin() + long(files));
  for (size_t i = 0; i < kFiles.size(); ++i) WriteScratchFile(kFiles[i], FileBytes(i));
  std::string log;
  const std::vector<uint8_t> head = EncodeLogHead(names, 1);
  log.append(head.begin(), head.end());
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string_view> bodies = SplitInput(input, kRecordMarker, kMostRecords);
  uint32_t sequence = 1;
  for (std::string_view body : bodies) {
    if (body.empty()) continue;
    std::vector<uint8_t> record(kLogRecordBodyAt);
    record.insert(record.end(), body.begin(), body.end());
    record.resize(record.size() + 4);
    PutLe32(record, 0, kLogRecordSignature);
    PutLe32(record, kLogRecordSequenceAt, sequence++);
    PutLe32(record, kLogRecordLengthAt, uint32_t(body.size()));
    PutLe32(record, record.size() - 4, LogCheck(std::span(record).subspan(4, record.size() - 8)));
    log.append(record.begin(), record.end());
  }
  WriteScratchFile("VOL-IDX.~LG", log);

  DosPc pc;
  DosIo io(pc.machine);
  const CommitLogState state = InspectCommitLog(io, "C:\\VOL-IDX.CRD");
  uint32_t replayed = 0;
  std::string problem;
  const ReplayStatus status = ReplayCommitLog(io, "C:\\VOL-IDX.CRD", replayed, false, &problem);
  if ((status == ReplayStatus::kCorrupt) != !state.corruption.empty()) std::abort();
  if (status == ReplayStatus::kCorrupt) {
    if (problem.empty() || ReadScratchFile("VOL-IDX.~LG") != log) std::abort();
    for (size_t i = 0; i < kFiles.size(); ++i)
      if (ReadScratchFile(kFiles[i]) != FileBytes(i)) std::abort();
  }
  if (status == ReplayStatus::kApplied && fs::exists(ScratchDir() / "VOL-IDX.~LG")) std::abort();
  return 0;
}
