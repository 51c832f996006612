/*
 * Shows a card's fields in a screen window and collects what the operator enters. fill() opens the
 * window if it is not on top, then hands the card to the backend's form editor, or to the key loop
 * in fillScripted() when there is none. Both paths write text into the caller's card and report
 * either a button or Escape, after which the fields are redrawn from the new values. open_ runs
 * parallel to the windows opened on the screen, so open() and close() change both together.
 */
#include "platform/runtime/card_window.h"

#include <algorithm>

#include "platform/machine/machine.h"
#include "platform/screen/scan_codes.h"

namespace vpc {

namespace {

// Centres the label with blanks on the left only; the caller fills the right. "<OK>" in width 10
// gets three blanks in front. When the brackets do not fit they are dropped and the name is cut:
// "Cancel" in width 6 shows without brackets.
std::string buttonLabel(const std::string& name, int width) {
  std::string label = "<" + name + ">";
  if (int(label.size()) > width) label = name.substr(0, size_t(std::max(width, 0)));
  int pad = (width - int(label.size())) / 2;
  return std::string(size_t(std::max(pad, 0)), ' ') + label;
}

// The fields that can hold the cursor; numbers and lists are only displayed.
bool active(const CardWindowField& f) { return f.editable() || f.kind == CardFieldKind::kButton; }

}  // namespace

bool CardWindows::open(const CardWindowSpec& card) {
  // A refused window is not recorded, which keeps open_ in step with the screen.
  if (screen_.openWindow(frameOf(card.inside), card.title) == 0) return false;
  open_.push_back(card.inside);
  redraw(card);
  return true;
}

void CardWindows::drawField(const CardWindowSpec& card, const CardWindowField& f, bool current) {
  int x = card.inside.column + f.column, y = card.inside.row + f.row;
  uint8_t saved = screen_.attribute();
  if (f.kind == CardFieldKind::kButton) {
    screen_.setAttribute(current ? kAttrSelected : kAttrButton);
    std::string label = buttonLabel(f.name, f.width);
    // Padding to the full width paints the whole field and covers longer text drawn there earlier.
    label.resize(size_t(std::max(f.width, 0)), ' ');
    screen_.textAt(x, y, label);
  } else if (f.kind == CardFieldKind::kList) {
    screen_.setAttribute(kAttrField);
    size_t start = 0;
    // Takes one CR-separated piece per line. For "A\rB" and height 3, start goes 0, 2, then 4,
    // which is past the size of 3, so the last line is blank. Blank lines are still drawn, to
    // clear old text.
    for (int line = 0; line < std::max(f.height, 1); ++line) {
      std::string text;
      if (start <= f.value.size()) {
        size_t end = f.value.find('\r', start);
        text = f.value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? f.value.size() + 1 : end + 1;
      }
      text.resize(size_t(std::max(f.width, 0)), ' ');
      screen_.textAt(x, y + line, text);
    }
  } else {
    screen_.setAttribute(current ? kAttrSelected : kAttrField);
    std::string text = f.value.substr(0, size_t(std::max(f.width, 0)));
    text.resize(size_t(std::max(f.width, 0)), ' ');
    screen_.textAt(x, y, text);
  }
  screen_.setAttribute(saved);
}

void CardWindows::redraw(const CardWindowSpec& card) {
  // Fields stay inside the window, whatever the layout says.
  PixelRect saved = screen_.clip();
  screen_.setClip(pixelsOf(card.inside));
  for (const CardWindowField& f : card.fields) drawField(card, f, false);
  screen_.setClip(saved);
}

CardResult CardWindows::fill(CardWindowSpec& card) {
  if (topInside() != card.inside && !open(card)) return CardResult{};
  // fillScripted() needs at least one active field: it indexes order[at] and divides by
  // order.size(). The window stays open here.
  if (std::none_of(card.fields.begin(), card.fields.end(), active)) return CardResult{};
  FormEditor* editor = screen_.backend().formEditor();
  CardResult result = editor ? fillWithForm(card, *editor) : fillScripted(card);
  redraw(card);
  screen_.flush();
  return result;
}

CardResult CardWindows::fillWithForm(CardWindowSpec& card, FormEditor& editor) {
  screen_.flush();
  FormRequest req;
  req.area = card.inside;
  // Every card field gets an entry, in the same order, because the results are matched by index
  // below.
  for (const CardWindowField& f : card.fields) {
    FormField ff;
    ff.name = f.name;
    ff.column = f.column;
    ff.row = f.row;
    ff.width = f.width;
    ff.button = f.kind == CardFieldKind::kButton;
    ff.editable = f.editable();
    ff.value = f.kind == CardFieldKind::kList ? std::string() : f.value;
    req.fields.push_back(std::move(ff));
  }
  // The screen may already hold keys typed ahead of the form: they are the form's first keys.
  while (screen_.keyWaiting()) req.typedAhead.push_back(screen_.readKey(false));
  Machine& machine = screen_.machine();
  // Keys that reach the screen while the form waits (a stop signal's Escape) go to the form too.
  FormOutcome out = editor.edit(req, [&] {
    machine.deliveryPoint();
    while (screen_.keyWaiting()) req.typedAhead.push_back(screen_.readKey(false));
  });
  // Text is copied back however the form ended, so edits survive an Escape.
  for (size_t i = 0; i < card.fields.size(); ++i)
    if (card.fields[i].editable()) card.fields[i].value = req.fields[i].value;
  CardResult result;
  // An end without a valid button index keeps the default result, Escape.
  if (out.end == FormEnd::kButton && out.button >= 0 && size_t(out.button) < card.fields.size()) {
    result.end = CardEnd::kButton;
    result.button = card.fields[size_t(out.button)].name;
  }
  return result;
}

CardResult CardWindows::fillScripted(CardWindowSpec& card) {
  // Holds indexes into card.fields; `at` and `lastEditable` are positions in this list, not field
  // indexes.
  std::vector<size_t> order;
  for (size_t i = 0; i < card.fields.size(); ++i)
    if (active(card.fields[i])) order.push_back(i);
  size_t at = 0;
  // One past the end means there is no text field, a value `at` never reaches.
  size_t lastEditable = order.size();
  int buttons = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (card.fields[order[k]].editable()) lastEditable = k;
    else ++buttons;
  }
  auto press = [&](size_t k) {
    CardResult r{CardEnd::kButton, card.fields[order[k]].name};
    return r;
  };
  for (;;) {
    // Drawn highlighted before the wait and plain after it, so each pass also shows the previous
    // key's edit and a moved cursor.
    drawField(card, card.fields[order[at]], true);
    KeyEvent key = screen_.readKey(true);
    drawField(card, card.fields[order[at]], false);
    CardWindowField& f = card.fields[order[at]];
    if (key.none() || key.scan == kScanEscape) return CardResult{};
    if (key.ch == kCharEnter) {
      if (f.kind == CardFieldKind::kButton) return press(at);
      // Enter on the last text field presses the button only if there is exactly one; with several
      // the choice would be unclear, so the cursor just moves on.
      if (at == lastEditable && buttons == 1)
        for (size_t k = 0; k < order.size(); ++k)
          if (card.fields[order[k]].kind == CardFieldKind::kButton) return press(k);
      at = (at + 1) % order.size();
    } else if (key.ch == kCharTab || key.scan == kScanDown ||
               (key.scan == kScanRight && f.kind == CardFieldKind::kButton)) {
      at = (at + 1) % order.size();
    } else if ((key.scan == kScanTab && key.ch == 0) || key.scan == kScanUp ||
               (key.scan == kScanLeft && f.kind == CardFieldKind::kButton)) {
      // Adding the size first keeps the unsigned value from wrapping below zero: from 0 of 3
      // fields it goes to 2.
      at = (at + order.size() - 1) % order.size();
    } else if (f.editable() && key.ch == kCharBackspace) {
      if (!f.value.empty()) f.value.pop_back();
    } else if (f.editable() && key.ch >= 0x20 && key.ch != 0x7F) {
      // Typing stops at the field's width, so entered text stays fully visible.
      if (int(f.value.size()) < f.width) f.value.push_back(char(key.ch));
    }
  }
}

bool CardWindows::close() {
  if (open_.empty()) return false;
  open_.pop_back();
  return screen_.closeWindow();
}

}  // namespace vpc
