#pragma once
// A small catalog in a program's current directory, built through the index engine with the
// shipped index definition, card by card in the given order as the builders add them. The
// searches of the door and of the tools are tested against it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cards/layouts.h"
#include "index/index_engine.h"

namespace mv::test {

struct CatalogCard {
  std::string filename, size, date, text, category, directory = "\\UTIL";
};

// `dir` is the host directory behind the program's current DOS directory.
inline void BuildCatalog(IndexEngine& engine, const std::filesystem::path& dir, const std::vector<CatalogCard>& cards) {
  std::filesystem::copy_file(std::filesystem::path(MV_SOURCE_DIR) / "data" / "vol-idx.xdf", dir / "vol-idx.xdf",
                             std::filesystem::copy_options::overwrite_existing);
  CardFile file;
  CardLayout master = CardLayout::Build(kMasterCard);
  IndexStatus status = IndexStatus::kDone;
  engine.OPEN_INDEXED_CARDFILE(kOpenOrCreate, file, "vol-idx.crd", "vol-idx.xdf", master, status);
  ASSERT_EQ(status, IndexStatus::kDone);
  for (const CatalogCard& c : cards) {
    ClearCard(master);
    master.SetText("filename", c.filename);
    master.SetText("size", c.size);
    master.SetText("date", c.date);
    master.SetText("text", c.text);
    master.SetText("catagory", c.category);
    master.SetText("directory", c.directory);
    std::string message;
    engine.RMS_ADD_ITEM(file, status, message);
    ASSERT_EQ(status, IndexStatus::kDone) << c.filename;
  }
  engine.RMS_CLOSE_CARDFILE(file, status);
  ASSERT_EQ(status, IndexStatus::kDone);
}

}  // namespace mv::test
