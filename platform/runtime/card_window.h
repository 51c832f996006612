#pragma once
// Card windows: a card's fields shown in a framed window at the card's place, and filled in by the
// operator until Escape or the card's button ends it. On the console the terminal's form library
// edits the fields; elsewhere keys from the screen's queue drive a small scripted editor with the
// same rules, so tests and headless runs behave like the console.
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/screen.h"

namespace vpc {

enum class CardFieldKind : uint8_t { kText = 1, kNumber = 2, kButton = 3, kList = 4 };

// One field as the window shows it; column and row are relative to the window's inside.
struct CardWindowField {
  std::string name;
  CardFieldKind kind = CardFieldKind::kText;
  int column = 0, row = 0, width = 1, height = 1;
  std::string value;  // code page 437 bytes; list lines separated by CR
  bool editable() const { return kind == CardFieldKind::kText; }
};

struct CardWindowSpec {
  std::string title;
  CellRect inside;  // the window's inside; the frame goes around it
  std::vector<CardWindowField> fields;
};

enum class CardEnd : uint8_t { kEscape = 1, kButton = 2 };

struct CardResult {
  CardEnd end = CardEnd::kEscape;
  std::string button;  // name of the button that ended it
};

class CardWindows {
 public:
  explicit CardWindows(Screen& screen) : screen_(screen) {}

  // Opens the window and shows the fields; returns false when the screen refused the window.
  bool open(const CardWindowSpec& card);
  // Shows the fields' present values in the top card window.
  void redraw(const CardWindowSpec& card);
  // Lets the operator fill the text fields of the card's window (opened if it is not the top one);
  // the values come back in `card`. A queue that runs dry ends it as Escape.
  CardResult fill(CardWindowSpec& card);
  bool close();
  size_t depth() const { return open_.size(); }
  // The inside of the top card window, if one is open.
  std::optional<CellRect> topInside() const {
    return open_.empty() ? std::nullopt : std::optional<CellRect>(open_.back());
  }
  Screen& screen() { return screen_; }

  static CellRect frameOf(const CellRect& inside) {
    return CellRect{inside.column - 1, inside.row - 1, inside.width + 2, inside.height + 2};
  }

 private:
  void drawField(const CardWindowSpec& card, const CardWindowField& f, bool current);
  CardResult fillScripted(CardWindowSpec& card);
  CardResult fillWithForm(CardWindowSpec& card, FormEditor& editor);

  Screen& screen_;
  std::vector<CellRect> open_;
};

}  // namespace vpc
