#pragma once
// One run of mvfind at the local screen: the run time and screen driver, the catalog with its
// record buffer, the menu and entry cards, and the result list. Every flow of mvfind takes it.
#include "cards/card_layout.h"
#include "cards/password_prompt.h"
#include "cards/card_window.h"
#include "line/screen/screen_adapter.h"
#include "platform/runtime/run_time.h"
#include "tools/mvfind/catalog.h"
#include "tools/mvfind/result_list.h"

namespace vpc {
class Machine;
class Screen;
}  // namespace vpc

namespace mv {

// Holds of the screen after a search, in milliseconds.
constexpr uint32_t kFileSearchHold = 5000;
constexpr uint32_t kCategorySearchHold = 1000;
// How often the file search looks the name up again while its window waits for ESC.
constexpr uint32_t kLookUpAgainMillis = 100;
// The beep after the category search's open: 3000 Hz for 2 of the driver's units.
constexpr int16_t kBeepHz = 3000;
constexpr int16_t kBeepDuration = 2;

class Finder {
 public:
  Finder(vpc::Machine& machine, vpc::Screen& screen);
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  vpc::RunTime runTime;
  ScreenAdapter screen;
  ScreenPasswordPrompt prompt;
  Catalog catalog;
  CardLayout menuCard;      // "function"
  CardLayout fileCard;      // "file search"
  CardLayout textCard;      // "search card"
  CardLayout categoryCard;  // "cat func"
  ResultList list;

  // The keyboard without waiting: whether ESC was there.
  bool EscapePressed();
  // An open's status on the status line, with the beep.
  void ShowOpenStatus(uint8_t status);
  // The entry card filled in its window from empty, the window closed again (so the list under it
  // shows whole): true when the card's button ended it, false for ESC.
  bool TakeEntry(CardLayout& entry, const char* title, const char* button);
};

// The menu until "Exit" (or ESC); the program's end. Exit code 0.
int MvfindMain(Finder& finder);
void FileSearch(Finder& finder);
void TextSearch(Finder& finder);
void CategorySearch(Finder& finder);

}  // namespace mv
