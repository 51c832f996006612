#pragma once
// One card file opened with its indexes: the key definitions in definition order, each with its
// open index file, and the DOS memory the set works through.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_file.h"
#include "cards/commit_log.h"
#include "cards/dos_io.h"
#include "index/index_file.h"
#include "index/index_format.h"

namespace mv {

struct IndexKey {
  KeyDefinition definition;
  std::unique_ptr<IndexFile> file;  // null until opened

  std::string NodeField() const { return definition.name + "_IDX"; }
};

struct IndexSet {
  CardFile* cardFile = nullptr;
  DosBlock memory;  // the definitions as read, then the transfer buffer of every node
  std::vector<IndexKey> keys;
  // While the card file is open for changes: the log its adds commit through, made at the first
  // add (null, or not active, when they commit the files themselves), and the names it needs.
  std::unique_ptr<CommitLog> log;
  bool logWanted = false;
  std::string cardName, stem;
};

// The part of an index name before the first '.' of its last path component.
std::string_view IndexStem(std::string_view indexName);

}  // namespace mv
