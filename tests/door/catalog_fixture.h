#pragma once
// A door test with a small catalog in the door's directory, built through the index engine with
// the shipped index definition, and the pieces of the wire the searches compose.
#include <filesystem>
#include <string>
#include <vector>

#include "door/search/searches.h"
#include "tests/catalog_builder.h"
#include "tests/door/door_fixture.h"

namespace mv::test {

// A card with a numbered name, a description and a category.
inline CatalogCard Card(const std::string& filename, const std::string& text, const std::string& category = "01") {
  return CatalogCard{filename, "1234", "01-02-95", text, category};
}

// What "m" at the page prompt asks.
inline const std::string kIndexPrompt = "Enter Index number >";

struct SearchTest : DoorTest {
  // The catalog from the cards, in this order, through the door's own engine.
  void buildCatalog(Door& d, const std::vector<CatalogCard>& cards) { BuildCatalog(d.engine, dir, cards); }

  // A door after its start steps, with its screens and a catalog of these cards.
  Door& doorWithCatalog(const std::vector<CatalogCard>& cards) {
    writeDoorFiles();
    Door& d = openDoor();
    d.session.cdDrive = "D";
    d.session.transferRate = 240;
    // Thirty minutes and a little: the menu shows 30 for the whole test.
    SetTimer(d.timers, kTimeLeftTimer, 33500);
    d.session.timeLeftTicks = 33500;
    buildCatalog(d, cards);
    return d;
  }

  // The same, ready to download: the caller's name and rate, the batch list in C:\, five files a day.
  Door& downloadDoor(const std::vector<CatalogCard>& cards) {
    Door& d = doorWithCatalog(cards);
    d.caller.Set("name", "Ada Caller");
    d.caller.Set("baud rate", "19200");
    d.session.doorDirectory = "C:\\";
    d.session.maxFilesPerDay = 5;
    return d;
  }

  // A text search for `words` whose page prompt gets each key, then ESC.
  void searchAndMark(Door& d, const std::string& words, const std::vector<std::string>& numbers) {
    caller.after("zzz)", words + "\r");
    for (const std::string& n : numbers) caller.after(std::string(kPagePrompt), "m").after(kIndexPrompt, n);
    caller.after(std::string(kPagePrompt), "\x1B");
    TextSearch(d);
  }

  // The file names of the result lines on the wire, in order ("n name" for each line).
  static std::vector<std::string> listed(const std::string& wire) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = wire.find(kLineEnd, at)) != std::string::npos) {
      at += kLineEnd.size();
      size_t end = wire.find(kLineEnd, at);
      if (end == std::string::npos) break;
      std::string line = wire.substr(at, end - at);
      // A new page's form feed and the progress mark (each character followed by a NUL) may stand
      // before a line.
      if (size_t ff = line.rfind('\x0C'); ff != std::string::npos) line.erase(0, ff + 1);
      while (line.size() >= 4 && line[1] == '\0' && line[2] == '\r' && line[3] == '\0') line.erase(0, 4);
      // A result line: a number in columns 1-2 and at least 49 characters.
      if (line.size() >= 49 && line[0] >= '1' && line[0] <= '9') {
        std::string name = line.substr(3, 12);
        name.erase(name.find_last_not_of(' ') + 1);
        std::string number = line.substr(0, 2);
        number.erase(number.find_last_not_of(' ') + 1);
        out.push_back(number + " " + name);
      }
    }
    return out;
  }

  std::vector<std::string> screenRows() {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) rows.push_back(screen.rowText(r));
    return rows;
  }
  bool onScreen(const std::string& text) {
    for (const std::string& row : screenRows())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
};

inline const std::string kTextPrompt = "\x0C" "Enter text to search for. (up to 3 words. xxx yyy zzz)\r" + kLineEnd;
inline const std::string kPrompt = kLineEnd + std::string(kPagePrompt);
inline const std::string kMenuAgain = "MENU\r\n30 Minutes Left.";

// A result line: blanks up to its 49 columns where its description is short.
inline std::string Padded(std::string line) {
  if (line.size() < 49) line.resize(49, ' ');
  return line;
}

// What the line input sends for a typed text ended by Enter.
inline std::string Typed(const std::string& text) {
  return text + kLineEnd + "Processing " + text + "\r" + kLineEnd;
}

}  // namespace mv::test
