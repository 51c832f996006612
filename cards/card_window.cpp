/*
 * Turns a card layout and its record into the window specification the screen driver takes, and
 * puts the operator's text back into the record. Showing and filling both build a fresh
 * specification, so the window starts from the record as it stands at the call. After a fill, the
 * entries are stored before the ending button is reported.
 */
#include "cards/card_window.h"

#include <string>

namespace mv {

vpc::CardWindowSpec CardWindowFor(const CardLayout& card, std::string_view title) {
  vpc::CardWindowSpec w;
  w.title = std::string(title);
  w.inside = vpc::CellRect{card.WindowColumn(), card.WindowRow(), card.WindowWidth(), card.WindowHeight()};
  for (const FieldDescriptor& d : card.Fields()) {
    vpc::CardWindowField f;
    f.name = std::string(d.Name());
    f.column = d.column;
    f.row = d.row;
    f.width = d.width;
    f.height = d.height;
    switch (d.type) {
      case FieldType::kButton:
        f.kind = vpc::CardFieldKind::kButton;
        break;
      case FieldType::kText:
        if (d.IsList()) {
          f.kind = vpc::CardFieldKind::kList;
          auto bytes = card.FieldBytes(d);
          std::vector<uint8_t> copy(bytes.begin(), bytes.end());
          ListField list(copy, d.width, d.capacity);
          // Elements count from 1 and stop at the field's height: of 5 elements in a field 3 rows
          // high the first 3 are shown, with no return after the last.
          for (int n = 1; n <= list.Count() && n <= d.height; ++n) {
            if (n > 1) f.value.push_back('\r');
            f.value += list.Element(n);
          }
        } else {
          card.GetText(f.name, f.value);
        }
        break;
      case FieldType::kLong: {
        f.kind = vpc::CardFieldKind::kNumber;
        int32_t v = 0;
        card.GetLong(f.name, v);
        f.value = std::to_string(v);
        break;
      }
      case FieldType::kShort: {
        f.kind = vpc::CardFieldKind::kNumber;
        auto bytes = card.FieldBytes(d);
        // Low byte first and signed: FF FF gives -1. A field under two bytes keeps an empty value.
        if (bytes.size() >= 2) f.value = std::to_string(int16_t(bytes[0] | (bytes[1] << 8)));
        break;
      }
      default:
        continue;  // flags and doubles do not occur on the system's cards
    }
    w.fields.push_back(std::move(f));
  }
  return w;
}

void StoreCardWindow(const vpc::CardWindowSpec& window, CardLayout& card) {
  for (const vpc::CardWindowField& f : window.fields)
    if (f.editable()) card.SetText(f.name, f.value);
}

void ShowCard(vpc::CardWindows& windows, const CardLayout& card, std::string_view title) {
  vpc::CardWindowSpec w = CardWindowFor(card, title);
  // Only the inside rectangle of the top window is compared, not its title or fields.
  if (windows.topInside() == w.inside) windows.redraw(w);
  else windows.open(w);
  windows.screen().flush();
}

void FillCard(vpc::CardWindows& windows, CardLayout& card, std::string_view title, std::string& button) {
  vpc::CardWindowSpec w = CardWindowFor(card, title);
  vpc::CardResult r = windows.fill(w);
  // Stored whatever ended the fill, Escape included.
  StoreCardWindow(w, card);
  button = r.end == vpc::CardEnd::kButton ? r.button : std::string();
}

void CloseCard(vpc::CardWindows& windows) { windows.close(); }

}  // namespace mv
