/*
 * Runs a whole scan: ScannerMain picks the drive, checks that its root can be read, and sends a
 * DiscScan over it into one of two sinks. DryRunSink lists what would be made and leaves the
 * catalog closed; CatalogSink adds cards inside RunFillFrame, after the categories already in the
 * catalog have been read into the codes. Both sinks serve the same walk, which also drives the
 * window and the ESC check. The tallies become the report, and after a real scan the category
 * screen is written as well.
 */
#include "tools/mvscan/scanner.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

#include "cards/card_store.h"
#include "tools/fill/fill_run.h"
#include "tools/fill/status_text.h"
#include "platform/dos/dos.h"
#include "tools/mvscan/disc_read_ahead.h"
#include "tools/mvscan/disc_scan.h"
#include "tools/mvscan/scan_window.h"

namespace mv::scan {

namespace {

constexpr const char* kConfigName = "marvoth.cfg";
constexpr char kDefaultCdDrive = 'D';
constexpr size_t kConfigBytes = 256;
// Both end in a carriage return, which is where ScanWindow::ShowStatus cuts a text.
constexpr OwnAddTexts kAddTexts{"disk error\r", "key not found\r"};

// The line a card is listed with by the dry run: name, size, date, category, directory, text.
std::string CardLine(const ScanCard& c) {
  // snprintf cuts what does not fit: with fields within their widths the columns before the text
  // take 58 characters, which leaves 101 of the 159 for the text.
  char line[160];
  std::snprintf(line, sizeof line, "%-12s %7s %8s %-3s %-23s %s", c.filename.c_str(), c.size.c_str(), c.date.c_str(),
                c.catagory.c_str(), c.directory.empty() ? "\\" : c.directory.c_str(), c.text.c_str());
  // A card without text would otherwise end in the directory column's padding.
  std::string s = line;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// libarchive dates an archive's entries with mktime, and while TZ is unset glibc looks at
// /etc/localtime again at every mktime (a stat each time, under a lock that every thread shares).
// Named, the zone is read once; it is the same zone, as TZ unset means /etc/localtime. Set before
// any thread of the scan starts; a zone changed during a run is then seen by the next run.
void PinLocalTimeZone() {
  if (!std::getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
}

// The disc read ahead on host threads, when the tool has DOS at hand and the drive allows it.
std::unique_ptr<DiscReadAhead> ReadAheadOf(CatalogTool& tool, char drive) {
  // Null tells DiscScan to read everything through DOS.
  if (!tool.dos) return nullptr;
  std::shared_ptr<const vpc::DriveReader> reader = tool.dos->driveReader(drive);
  if (!reader) return nullptr;
  return std::make_unique<DiscReadAhead>(std::move(reader), DiscReadAhead::WorkersFor(std::thread::hardware_concurrency()));
}

// Counts the terminating NUL in, so "AB" gives 3 characters. The span points into the string and
// is good just as long as that string lives unchanged.
std::span<const char> WithNul(const std::string& s) { return std::span<const char>(s.c_str(), s.size() + 1); }

// Into the catalog, through the builders' one add path.
class CatalogSink : public CardSink {
 public:
  CatalogSink(CatalogTool& tool, CatalogFill& fill, ScanWindow& window) : tool_(tool), fill_(fill), window_(window) {
    fill_.Counts().unit = "files";
  }
  Outcome Add(const ScanCard& card, const std::string& duplicateLine) override {
    // AddCard is passed no card: the fields reach it through the tool's shared master layout. It
    // is cleared before, so that nothing of an earlier card stays in a field, and after, so that
    // this card does not linger.
    CardLayout& master = tool_.master;
    ClearCard(master);
    master.SetText("filename", card.filename);
    master.SetText("size", card.size);
    master.SetText("date", card.date);
    master.SetText("text", card.text);
    master.SetText("catagory", card.catagory);
    master.SetText("directory", card.directory);
    IndexStatus status = fill_.AddCard(WithNul(duplicateLine), message_);
    ClearCard(master);
    // message_ is kept from add to add, so after a success an empty message is shown instead of
    // it.
    window_.ShowStatus(AddStatusText(status, kAddTexts), status == IndexStatus::kDone ? "" : message_);
    if (status == IndexStatus::kDone) return Outcome::kAdded;
    // Any status but done and duplicate ends up here as not taken.
    return status == IndexStatus::kDuplicate ? Outcome::kDuplicate : Outcome::kNotTaken;
  }
  void Refuse(const std::string& line) override { fill_.Refuse(WithNul(line)); }
  void FileDone() override {
    // Raised before the window is told, so the number shown includes this file; refused files
    // count too.
    ++fill_.Counts().linesRead;
    window_.ShowCount(fill_.Counts().linesRead);
    fill_.Report();
  }

 private:
  CatalogTool& tool_;
  CatalogFill& fill_;
  ScanWindow& window_;
  std::string message_;
};

// Nowhere: the cards' lines are listed, and a name met twice is refused as the catalog would.
class DryRunSink : public CardSink {
 public:
  explicit DryRunSink(std::vector<std::string>* printed) : printed_(printed) {}
  Outcome Add(const ScanCard& card, const std::string& duplicateLine) override {
    // The name alone is compared, without its directory: after \A\README.TXT, \B\README.TXT is
    // refused.
    if (!names_.insert(card.filename).second) {
      Print("refused: " + duplicateLine);
      return Outcome::kDuplicate;
    }
    Print(CardLine(card));
    return Outcome::kAdded;
  }
  void Refuse(const std::string& line) override { Print("refused: " + line); }
  void Print(const std::string& line) {
    if (printed_) printed_->push_back(line);
  }

 private:
  std::vector<std::string>* printed_;
  std::set<std::string> names_;
};

// The codes and directories the catalog's cards carry already.
void ReadKnownCategories(CatalogTool& tool, CatalogFill& fill, CategoryCodes& codes) {
  CardFile& catalog = fill.Catalog();
  // ReadCard leaves the card in tool.master, where the fields are picked up; the first status
  // other than done ends the loop. This has to run before the walk, which asks codes for codes not
  // yet in use.
  for (tool.store.MoveToCard(catalog, kMoveFirst); tool.store.ReadCard(catalog) == CardStatus::kDone;
       tool.store.MoveToCard(catalog, kMoveNext)) {
    std::string code, directory;
    tool.master.GetText("catagory", code);
    tool.master.GetText("directory", directory);
    if (!code.empty()) codes.Known(code, directory);
  }
  // The last card read would otherwise stay in the shared layout.
  ClearCard(tool.master);
}

std::vector<std::string> ReportLines(const ScanTallies& t) {
  auto n = [](uint32_t v) { return std::to_string(v); };
  const auto& r = t.refused;
  std::string refused = "refused: " + n(r[size_t(Refusal::kDuplicate)]) + " already in the catalog, " +
                        n(r[size_t(Refusal::kTooLarge)]) + " larger than 9999999 bytes, " +
                        n(r[size_t(Refusal::kDirectoryTooLong)]) + " in a directory longer than 23 characters, " +
                        n(r[size_t(Refusal::kNotOnDisc)]) + " listed but not on the disc";
  // The rarer reasons are named just when they occurred. Unreadable counts directories and
  // description lists, not files to be catalogued, so the refusals need not add up to the number
  // of files.
  if (uint32_t v = r[size_t(Refusal::kNoCodeLeft)]) refused += ", " + n(v) + " without a category code left";
  if (uint32_t v = r[size_t(Refusal::kUnreadable)]) refused += ", " + n(v) + " unreadable";
  if (uint32_t v = r[size_t(Refusal::kNotTaken)]) refused += ", " + n(v) + " the catalog did not take";
  const auto& d = t.described;
  std::string described = "descriptions: " + n(d[size_t(Source::kFilesBbs)]) + " from FILES.BBS, " +
                          n(d[size_t(Source::kDescriptIon)]) + " from DESCRIPT.ION, " +
                          n(d[size_t(Source::kArchive)]) + " from the archives' FILE_ID.DIZ, " +
                          n(d[size_t(Source::kNone)]) + " without";
  return {refused, described};
}

// category.txt, or category.new beside one that is there; what the report says of it.
std::string WriteCategoryScreen(DosIo& dos, const std::vector<ScannedCategory>& categories, bool& failed) {
  failed = false;
  uint16_t handle = kDosClosedHandle;
  const char* name = kCategoryScreenName;
  // Opening for reading is the test for a category.txt that is there, which is then left as it is.
  if (dos.Open(kCategoryScreenName, kDosReadOnly, handle) == kDosDone) {
    dos.Close(handle);
    name = kCategoryScreenNew;
  }
  const std::string text = CategoryScreenText(categories);
  uint16_t e = dos.Create(name, kDosAttrNormal, handle);
  if (e == kDosDone) {
    DosBlock buffer = CopyBuffer(dos, text.size());
    e = buffer.ok() ? WriteAt(dos, handle, 0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                              buffer)
                    : buffer.error();
    // Closed whether or not the write succeeded; the close's own error is reported just when
    // nothing failed before it.
    uint16_t closed = dos.Close(handle);
    if (e == kDosDone) e = closed;
  }
  const std::string count = std::to_string(categories.size()) + " categor" + (categories.size() == 1 ? "y" : "ies");
  if (e != kDosDone) {
    failed = true;
    return std::string(name) + " could not be written (DOS error " + std::to_string(e) + "): " + count + " not shown";
  }
  // Compares pointers, not texts: name was set from one of the two constants.
  if (name == kCategoryScreenNew)
    return std::string("category.txt is there already: the category screen went to category.new (") + count + ")";
  return std::string("category.txt written (") + count + ")";
}

}  // namespace

char CdDriveFromConfig(DosIo& dos, char fallback) {
  std::string bytes;
  if (ReadFileStart(dos, kConfigName, kConfigBytes, bytes) != kDosDone) return fallback;
  // The first character that is no space or tab decides: " e:" gives 'E', while a digit, a line
  // end or an empty file gives the fallback.
  for (char c : bytes) {
    if (c == ' ' || c == '\t') continue;
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return c;
    break;
  }
  return fallback;
}

launch::ToolResult ScannerMain(CatalogTool& tool, const ScanOptions& options) {
  DosIo& dos = tool.store.dos();
  tool.screen.SetGraphicsMode();
  ScanWindow window(tool.screen);
  const char drive = options.cdDrive ? options.cdDrive : CdDriveFromConfig(dos, kDefaultCdDrive);
  window.Draw(drive);
  launch::ToolResult result;
  result.inputName = std::string(1, drive) + ":";

  // Listed just to find out, before the catalog is opened, whether the drive can be read; the walk
  // gets its own listing.
  std::vector<DiscEntry> root;
  if (uint16_t e = ListDirectory(dos, result.inputName + "\\", root)) {
    result.failure = "cannot read the CD drive " + result.inputName + " (DOS error " + std::to_string(e) +
                     "): map it with --drive=" + result.inputName + "DIR or a disc image, or name another with --cd";
    // Each of the three ways out of this function ends runTime before it returns.
    tool.runTime.end().finish();
    return result;
  }

  PinLocalTimeZone();
  // Declared ahead of the scans, which hold a bare pointer to it, so that it outlives them.
  std::unique_ptr<DiscReadAhead> readAhead = ReadAheadOf(tool, drive);
  CategoryCodes codes;
  auto walk = [&](DiscScan& scan) {
    scan.stopAsked = [&tool] { return tool.EscapePressed(); };
    scan.entering = [&window](const std::string& directory) { window.ShowDirectory(directory); };
    scan.Run();
    // ShowCount draws at multiples of 16, so the last few files would otherwise be missing from
    // the window.
    window.ShowCountNow();
  };
  // Here codes learns nothing of the catalog's categories, so the codes listed can differ from
  // those of a real run.
  if (options.dryRun) {
    DryRunSink sink(options.printed);
    DiscScan scan(dos, drive, sink, codes, readAhead.get());
    walk(scan);
    for (const ScannedCategory& c : scan.Categories())
      sink.Print("category: " + c.code + " " + (c.directory.empty() ? "\\" : c.directory) +
                 (c.description.empty() ? "" : " " + c.description));
    result.stopped = scan.Stopped();
    result.report = ReportLines(scan.Tallies());
    result.report.push_back("dry run: " + std::to_string(scan.Tallies().added) + " cards and " +
                            std::to_string(scan.Categories().size()) + " categories would be made; nothing written" +
                            " (names already in the catalog are not looked for)");
    tool.runTime.end().finish();
    return result;
  }

  struct Steps : FillFrameSteps {
    explicit Steps(ScanWindow& w) : window(w) {}
    void CatalogOpened(IndexStatus status) override { window.ShowStatus(CatalogOpenText(status)); }
    ScanWindow& window;
  } steps(window);
  // The scan lives inside the callback, so its results are copied out here; scanned stays false
  // when the callback did not get to its end, and then neither report nor category screen is made.
  std::vector<ScannedCategory> categories;
  ScanTallies tallies;
  bool scanned = false;
  result = RunFillFrame(tool, kOpenWrite, steps, [&](CatalogFill& fill, launch::ToolResult& r) {
    ReadKnownCategories(tool, fill, codes);
    CatalogSink sink(tool, fill, window);
    DiscScan scan(dos, drive, sink, codes, readAhead.get());
    walk(scan);
    r.stopped = scan.Stopped();
    r.hasTotals = true;
    categories = scan.Categories();
    tallies = scan.Tallies();
    scanned = true;
  });
  // RunFillFrame's result replaced the whole structure, the name set earlier included.
  result.inputName = std::string(1, drive) + ":";
  if (scanned) {
    result.report = ReportLines(tallies);
    bool failed = false;
    std::string said = WriteCategoryScreen(dos, categories, failed);
    // The cards are dealt with by now, so a category screen that cannot be written is a warning,
    // joined to an earlier one with "; ", and not a failure.
    if (failed)
      result.warning = result.warning.empty() ? said : result.warning + "; " + said;
    else
      result.report.push_back(said);
  }
  tool.runTime.end().finish();
  return result;
}

}  // namespace mv::scan
