/*
 * Sets up and tears down the interrupt 21h service and carries out its calls on drives, clock,
 * vectors, memory, child programs and file searches. Most calls pass through enter() and then hand
 * the work to the drive map, the arena or the machine, passing its error code back. Two kinds keep
 * state between calls: exec leaves its result for returnCode(), and findFirst stores a list of
 * matches that findNext walks by the number kept in the caller's FindData.
 */
#include "platform/dos/dos.h"

#include "platform/dos/child_program.h"
#include "platform/dos/dos_names.h"

namespace vpc {

namespace {
// Find-first searches a program never finished are forgotten beyond this many.
constexpr size_t kMaxOpenSearches = 64;
// A paragraph is 16 bytes, so 64 of them make 1024.
constexpr uint16_t kParagraphsPerKB = 64;
constexpr int kMaxMemoryKB = 640;

// The segment just past the arena: 640 KB gives 640 * 64 = 40960, or A000h. Settings outside 0 to
// 640 are clamped, not refused.
uint32_t arenaEnd(int memoryKB) {
  int kb = memoryKB < 0 ? 0 : memoryKB > kMaxMemoryKB ? kMaxMemoryKB : memoryKB;
  return uint32_t(kb) * kParagraphsPerKB;
}

// "C:\BIN\DSZ.COM" -> "DSZ.COM"
std::string baseName(const std::string& path) {
  // A path ending in a separator gives an empty name, which exec turns away as file not found.
  size_t cut = path.find_last_of("\\/:");
  return dosUpper(cut == std::string::npos ? path : path.substr(cut + 1));
}
}  // namespace

// The initializers read config_, not the parameter, which has been moved from by then. That works
// because config_ is declared ahead of the members built from it.
Dos::Dos(Machine& machine, DosConfig config)
    : machine_(machine),
      config_(std::move(config)),
      io_(config_.fileIo ? config_.fileIo : &defaultIo_),
      critical_(config_.criticalErrors),
      childHook_(config_.childHook),
      drives_(config_.drives, config_.defaultDrive),
      arena_(kFirstArenaSegment, arenaEnd(config_.memoryKB)) {
  installTable();
  entry_ = machine_.registerMember<Dos, &Dos::dispatch>("dos", *this);
  previousVector_ = machine_.getVector(kDosVector);
  machine_.setVector(kDosVector, entry_);
}

Dos::~Dos() {
  // A vector that someone else has set since construction stays as it is.
  if (machine_.getVector(kDosVector) == entry_) machine_.setVector(kDosVector, previousVector_);
  machine_.unregisterHandler(entry_);
}

void Dos::enter() {
  if (!inInt21_) machine_.deliveryPoint();
}

OpenFile* Dos::lookup(uint16_t handle, DosError& err) const {
  OpenFile* f = handles_.get(handle);
  err = f ? DosError::kNone : DosError::kInvalidHandle;
  return f;
}

// Only device errors reach the handler; other errno values are translated and fail at once. `fail`
// is filled in even when the answer is Retry, so it counts only when this returns false.
bool Dos::retry(DosOperation op, const std::string& dosPath, const std::string& host, int err, DosError& fail) {
  if (!isDeviceError(err)) {
    fail = dosErrorFromErrno(err);
    return false;
  }
  fail = deviceFailCode(op);
  if (!critical_) return false;
  CriticalError e{op, dosPath, host, err, fail, true};
  return critical_->onCriticalError(e) == CriticalAction::kRetry;
}

// --- drives and directories ------------------------------------------------------------------

uint8_t Dos::selectDrive(uint8_t drive) {
  enter();
  drives_.setDefaultDrive(char('A' + drive));
  return uint8_t(drives_.lastDrive());
}

DosError Dos::currentDirectory(uint8_t drive, std::string& path) {
  enter();
  char letter = drive == 0 ? drives_.defaultDrive() : char('A' + drive - 1);
  return drives_.currentDirectory(letter, path);
}

DosError Dos::changeDirectory(const std::string& path) {
  enter();
  machine_.noteActivity();
  return drives_.changeDirectory(path);
}

// Accepts a name that does not exist yet, so it also serves for files about to be made. `host` is
// left alone on failure.
DosError Dos::hostPath(const std::string& dosPath, std::string& host) const {
  ResolvedPath p;
  DosError e = drives_.resolve(dosPath, PathWant::kExistingOrNew, p);
  if (e == DosError::kNone && p.hostPath.empty()) return DosError::kAccessDenied;
  if (e == DosError::kNone) host = p.hostPath;
  return e;
}

// False also covers a path that does not resolve or names a directory, so it does not prove that a
// host file exists.
bool Dos::withoutHostFile(const std::string& dosPath) const {
  ResolvedPath p;
  return drives_.resolve(dosPath, PathWant::kExisting, p) == DosError::kNone && !p.isDirectory && p.hostPath.empty();
}

// --- clock and vectors -----------------------------------------------------------------------

DateTime Dos::now() {
  enter();
  return machine_.clock().nowAt(machine_.nowMicros());
}

void Dos::setVector(uint8_t n, FarPtr p) {
  enter();
  machine_.setVector(n, p);
}

FarPtr Dos::getVector(uint8_t n) {
  enter();
  return machine_.getVector(n);
}

// --- memory ----------------------------------------------------------------------------------

DosError Dos::allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  enter();
  return arena_.allocate(paragraphs, segment, largest);
}

DosError Dos::freeBlock(uint16_t segment) {
  enter();
  return arena_.free(segment);
}

DosError Dos::resizeBlock(uint16_t segment, uint16_t paragraphs, uint16_t& maxParagraphs) {
  enter();
  return arena_.resize(segment, paragraphs, maxParagraphs);
}

// --- child programs --------------------------------------------------------------------------

DosError Dos::exec(const std::string& program, const std::string& commandTail) {
  enter();
  std::string name = baseName(program);
  if (name.empty()) return DosError::kFileNotFound;
  const std::vector<std::string>* prefix = nullptr;
  // The search runs on after a match, so of several keys with the same base name the last in map
  // order wins: "C:\DSZ.COM" sorts before "dsz.com", and the latter is used.
  for (const auto& [dosName, argv] : config_.programs)
    if (baseName(dosName) == name) prefix = &argv;
  const BuiltinProgram* builtin = nullptr;
  for (const auto& [dosName, run] : config_.builtins)
    if (baseName(dosName) == name) builtin = &run;
  if (!prefix && !builtin) return DosError::kFileNotFound;

  ResolvedPath cwd;
  if (DosError e = drives_.resolve(".", PathWant::kDirectory, cwd); e != DosError::kNone) return e;
  // A directory on a disc image has no host directory: the child starts in C:'s.
  if (cwd.hostPath.empty()) cwd.hostPath = drives_.hostRoot('C');
  // Counted on the steady clock, so a change of the host's time does not move it. Time spent in
  // the starting hook counts against the limit.
  ChildDeadline deadline;
  if (childTimeLimitSeconds_ > 0)
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(childTimeLimitSeconds_);

  // Every refusal above returns before this call, so a failed lookup never signals a start without
  // a finish.
  if (childHook_) childHook_(ChildEvent::kStarting);
  uint8_t code = 0;
  DosError e;
  if (prefix) {
    // A copy, so that this run's words do not stay in the configured prefix.
    std::vector<std::string> argv = *prefix;
    for (std::string& word : splitCommandTail(commandTail)) argv.push_back(std::move(word));
    e = runHostProgram(argv, cwd.hostPath, code, deadline);
  } else {
    e = (*builtin)(ChildRun{commandTail, cwd.hostPath, deadline}, code);
  }
  if (childHook_) childHook_(ChildEvent::kFinished);
  // The child may have changed files that are open here, so data buffered before it ran could be
  // stale.
  handles_.dropAllBuffers();
  machine_.noteActivity();
  // A failed exec keeps the previous child's code. Exit code 3 is stored as 0003h.
  if (e == DosError::kNone) returnCode_ = code;  // termination type 0: normal end
  return e;
}

uint16_t Dos::returnCode() {
  enter();
  return returnCode_;
}

// --- find first / next -----------------------------------------------------------------------

DosError Dos::findFirst(const std::string& pattern, uint16_t attributes, FindData& found) {
  enter();
  machine_.noteActivity();
  ResolvedPath dir;
  std::string last;
  if (DosError e = drives_.resolveParent(pattern, dir, last); e != DosError::kNone) return e;
  SearchTemplate t;
  if (!makeSearchTemplate(last, t)) return DosError::kFileNotFound;
  Search s;
  // The whole match list is taken now, so files created later do not turn up in findNext.
  if (DosError e = drives_.drive(dir.drive)->list(dir.location, t, uint8_t(attributes), s.entries);
      e != DosError::kNone)
    return e;
  if (s.entries.empty()) return DosError::kNoMoreFiles;

  uint32_t id = nextSearch_++;
  found = FindData{};
  found.state[kDtaStateDrive] = uint8_t(dir.drive);
  std::copy(t.begin(), t.end(), found.state.begin() + kDtaStateTemplate);
  found.state[kDtaStateAttributes] = uint8_t(attributes);
  // Low byte first: search 258 (0102h) is stored as 02 01 00 00.
  for (int i = 0; i < 4; ++i) found.state[kDtaStateSearch + i] = uint8_t(id >> (8 * i));
  found.entry = s.entries[0];
  s.next = 1;
  // A lone match is not stored; findNext then finds no search under its number and reports no more
  // files.
  if (s.next < s.entries.size()) {
    searches_[id] = std::move(s);
    // Numbers are handed out in rising order and the map sorts by them, so begin() is the oldest
    // search.
    if (searches_.size() > kMaxOpenSearches) searches_.erase(searches_.begin());
  }
  return DosError::kNone;
}

DosError Dos::findNext(FindData& found) {
  enter();
  machine_.noteActivity();
  auto it = searches_.find(found.searchNumber());
  if (it == searches_.end()) return DosError::kNoMoreFiles;
  Search& s = it->second;
  // A stored search has at least one entry left, so the index is in range. With three matches,
  // findFirst returns entry 0 and two calls here return 1 and 2; the second brings next to 3 and
  // erases the search.
  found.entry = s.entries[s.next++];
  // Only a record for the caller: the position comes from the stored search, so a saved copy of
  // the FindData does not rewind it.
  found.state[kDtaStateEntry] = uint8_t(s.next);
  found.state[kDtaStateEntry + 1] = uint8_t(s.next >> 8);
  if (s.next >= s.entries.size()) searches_.erase(it);
  return DosError::kNone;
}

}  // namespace vpc
