// Builds a catalog for the end-to-end tests: make_catalog DIR LIST writes vol-idx.crd and its
// index files into DIR (which holds vol-idx.xdf) through the index engine, one card per line of
// the host file LIST: filename|size|date|description|category|directory. Exit status 0 when every
// card is in.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cards/card_store.h"
#include "cards/layouts.h"
#include "index/index_engine.h"
#include "platform/clock/clock.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_catalog DIR LIST\n";
    return 2;
  }
  std::ifstream list(argv[2]);
  if (!list) {
    std::cerr << "make_catalog: cannot read " << argv[2] << "\n";
    return 2;
  }
  vpc::HostClock clock;
  vpc::Machine machine{clock};
  vpc::DosConfig config;
  config.drives['C'] = vpc::DosDrive{argv[1], false};
  vpc::Dos dos{machine, config};
  mv::CardStore store{machine};
  mv::IndexEngine engine{store};
  mv::CardLayout master = mv::CardLayout::Build(mv::kMasterCard);
  mv::CardFile file;
  mv::IndexStatus status = mv::IndexStatus::kDone;
  engine.OPEN_INDEXED_CARDFILE(mv::kOpenOrCreate, file, "vol-idx.crd", "vol-idx.xdf", master, status);
  if (status != mv::IndexStatus::kDone) {
    std::cerr << "make_catalog: open status " << int(status) << "\n";
    return 1;
  }
  int failed = 0;
  const char* fields[] = {"filename", "size", "date", "text", "catagory", "directory"};
  for (std::string line; std::getline(list, line);) {
    if (line.empty()) continue;
    std::vector<std::string> parts;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    mv::ClearCard(master);
    for (size_t n = 0; n < parts.size() && n < 6; ++n) master.SetText(fields[n], parts[n]);
    std::string message;
    engine.RMS_ADD_ITEM(file, status, message);
    if (status != mv::IndexStatus::kDone) {
      std::cerr << "make_catalog: " << line << ": add status " << int(status) << "\n";
      ++failed;
    }
  }
  engine.RMS_CLOSE_CARDFILE(file, status);
  return failed == 0 && status == mv::IndexStatus::kDone ? 0 : 1;
}
