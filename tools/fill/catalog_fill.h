#pragma once
// What the catalog-filling tools share: skipped.txt made anew for the run, the catalog
// "vol-idx.crd" opened (or created) with its indexes "vol-idx.xdf", every card added in one place
// (a duplicate's line copied to skipped.txt as read), the counts, and everything closed again.
#include <cstdint>
#include <span>
#include <string>

#include "cards/card_file.h"
#include "index/index_engine.h"
#include "line/dosfile/dos_files.h"
#include "tools/fill/catalog_tool.h"
#include "tools/launch/tool_progress.h"

namespace mv {

constexpr const char* kCatalogName = "vol-idx.crd";
constexpr const char* kCatalogIndexName = "vol-idx.xdf";
constexpr const char* kSkippedName = "skipped.txt";
// Beside the catalog while a fast build has it open: a catalog found with it was left half built.
constexpr const char* kHalfBuiltMark = "vol-idx.~fb";
// The catalog is opened, or created when it is not there.
constexpr uint16_t kCatalogOpenMode = 1;

class CatalogFill {
 public:
  explicit CatalogFill(CatalogTool& tool) : tool_(tool) {}
  ~CatalogFill() { CloseAll(); }
  CatalogFill(const CatalogFill&) = delete;
  CatalogFill& operator=(const CatalogFill&) = delete;

  // skipped.txt created anew (CreateFile), then opened with `openMode` (OpenFile). The statuses of
  // both calls; the file is written only when the open succeeded.
  void StartSkipped(uint16_t openMode, uint8_t& createStatus, uint8_t& openStatus);
  bool SkippedOpen() const { return skipped_ != kClosed; }

  // A catalog that a fast build left half built is made anew (Rebuilt() says so). A fast build
  // marks the catalog before it opens it and takes the mark away after a whole close.
  IndexStatus OpenCatalog();
  bool CatalogOpen() const { return catalog_.IsOpen(); }
  bool Rebuilt() const { return rebuilt_; }

  // Adds the card in the "master" record buffer and counts it. A card refused as a duplicate
  // (status 9) sends `line` to skipped.txt as it was read. `message` gets the key or field name on
  // statuses 9, 10 and 11 and keeps what it held otherwise.
  IndexStatus AddCard(std::span<const char> line, std::string& message);
  // A card the tool refused itself, before the catalog saw it: `line` (the what and why) goes to
  // skipped.txt, and it counts as skipped.
  void Refuse(std::span<const char> line);
  // The open catalog, for a tool that reads what it already holds before it adds.
  CardFile& Catalog() { return catalog_; }

  // The catalog (RMS_CLOSE_CARDFILE) and skipped.txt, whichever is open. The catalog's close
  // status; kDone when it was not open.
  IndexStatus CloseAll();

  // File lines handed to the index engine: the tools' counter.
  uint32_t Handed() const { return handed_; }
  launch::ToolCounts& Counts() { return counts_; }
  // Tells the launcher how far the run is.
  void Report() {
    if (tool_.progress) tool_.progress->update(counts_);
  }

 private:
  static constexpr uint16_t kClosed = 0xFFFF;

  CatalogTool& tool_;
  CardFile catalog_;
  uint16_t skipped_ = kClosed;
  uint32_t handed_ = 0;
  bool rebuilt_ = false;
  bool marked_ = false;
  launch::ToolCounts counts_;
};

// The input list, read line by line with ReadLine.
class InputList {
 public:
  InputList(vpc::Machine& machine, const char* name) : machine_(machine), name_(name) {}
  ~InputList() { Close(); }
  InputList(const InputList&) = delete;
  InputList& operator=(const InputList&) = delete;

  // OpenFile for reading; its status.
  uint8_t Open();
  bool IsOpen() const { return handle_ != kClosed; }
  uint16_t Handle() const { return handle_; }

  // The next line into `buffer` (emptied first). True when there is a line to take; `last` is
  // set once the list is used up: the line that met the end of the file is still taken when it
  // holds characters, a read error ends the list at once.
  bool Next(std::span<char> buffer, bool& last);
  // Whether the line Next gave is the rest of a list line that filled the buffer before (the
  // line end of a 79-character line, read alone, included): the same line of the list.
  bool ContinuesLine() const { return continues_; }
  void Close();

 private:
  static constexpr uint16_t kClosed = 0xFFFF;
  vpc::Machine& machine_;
  const char* name_;
  uint16_t handle_ = kClosed;
  bool filled_ = false, continues_ = false;
};

// The run could not do its work: the line the launcher says, for a catalog open status (and what
// the open found wrong, when its status cannot say it) or an input list that would not open
// (OpenFile status).
std::string CatalogFailure(IndexStatus status, const std::string& problem = {});
// A catalog whose close failed (its index area or header not written: a full disk): the work
// file keeps the cards, and cardfix makes the catalog whole.
std::string CloseFailure(IndexStatus status);
std::string InputFailure(const char* name, uint8_t openStatus);

}  // namespace mv
