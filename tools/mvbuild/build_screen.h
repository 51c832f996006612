#pragma once
// The catalog builder's local screen: the "lidx direc" card on the left, and beside it the status
// texts of making skipped.txt and opening the catalog, the counter, and the latest add's message
// and status text.
#include <cstdint>
#include <string>

#include "cards/card_window.h"
#include "line/screen/screen_adapter.h"
#include "index/index_engine.h"
#include "platform/runtime/card_window.h"

namespace mv {

class BuildScreen {
 public:
  static constexpr int16_t kColumn = 20;
  static constexpr int16_t kCreateRow = 3, kOpenRow = 4, kCatalogRow = 6, kCounterRow = 9, kMessageRow = 11,
                           kStatusRow = 12;
  static constexpr int16_t kTextWidth = 24;

  BuildScreen(ScreenAdapter& screen, vpc::CardWindows& cards) : screen_(screen), cards_(cards) {}

  void ShowDirectories(const CardLayout& lidxDirec);
  // The statuses of CreateFile and OpenFile on skipped.txt.
  void ShowCreateStatus(uint8_t status);
  void ShowOpenStatus(uint8_t status);
  void ShowCatalogStatus(IndexStatus status);
  void ShowCounter(uint32_t count);
  // The latest add: the message text, then its status text (nothing for status 1).
  void ShowAdd(const std::string& message, IndexStatus status);

  static const char* CreateText(uint8_t status);
  static const char* OpenText(uint8_t status);
  static const char* AddText(IndexStatus status);

 private:
  void ShowLines(int16_t row, const char* text);

  ScreenAdapter& screen_;
  vpc::CardWindows& cards_;
};

}  // namespace mv
