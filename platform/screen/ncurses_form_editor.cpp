// Card windows on the console: the fields become a libform form over the window's inside, so the
// operator edits with the terminal's own form editor; the machine keeps running between keys.
#include <algorithm>
#include <string>

#include "platform/charset/cp437.h"
#include "platform/screen/ncurses_terminal.h"
#include "platform/screen/scan_codes.h"

namespace vpc {

namespace {

std::string forTerminal(const std::string& bytes, bool utf8) {
  if (utf8) return cp437ToUtf8(bytes);
  std::string s = bytes;
  for (char& c : s)
    if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) c = '?';
  return s;
}

// Centres the label: "OK" in width 8 becomes "<OK>" after two blanks. If the brackets do not fit,
// the bare name is used and cut to the width: "Cancel" in width 7 loses its brackets.
std::string buttonLabel(const std::string& name, int width) {
  std::string label = "<" + name + ">";
  if (int(label.size()) > width) label = name.substr(0, size_t(std::max(width, 0)));
  int pad = (width - int(label.size())) / 2;
  return std::string(size_t(std::max(pad, 0)), ' ') + label;
}

// A key event as the terminal would have given it: a character (OK) or a key code (KEY_CODE_YES);
// ERR for a key the form has no use for.
int asTerminalInput(const KeyEvent& key, bool utf8, wint_t& ch) {
  if (key.ch != 0) {
    // Matches what wget_wch() delivers on a UTF-8 terminal, so edit() handles typed-ahead and
    // fresh keys alike.
    ch = utf8 && key.ch >= 0x80 ? wint_t(cp437ToUnicode(key.ch)) : wint_t(key.ch);
    return OK;
  }
  switch (key.scan) {
    case kScanUp: ch = KEY_UP; break;
    case kScanDown: ch = KEY_DOWN; break;
    case kScanLeft: ch = KEY_LEFT; break;
    case kScanRight: ch = KEY_RIGHT; break;
    case kScanHome: ch = KEY_HOME; break;
    case kScanEnd: ch = KEY_END; break;
    case kScanDelete: ch = KEY_DC; break;
    case kScanTab: ch = KEY_BTAB; break;
    default: return ERR;
  }
  return KEY_CODE_YES;
}

// Borrows the Terminal that owns it; Terminal's destructor deletes the editor first, so the
// reference stays valid.
class NcursesFormEditor : public FormEditor {
 public:
  explicit NcursesFormEditor(NcursesBackend::Terminal& t) : t_(t) {}
  FormOutcome edit(FormRequest& form, const std::function<void()>& idle) override;

 private:
  NcursesBackend::Terminal& t_;
};

// Owns the curses objects of one form, freed in the right order on every way out.
struct PostedForm {
  WINDOW* win = nullptr;
  std::vector<FIELD*> fields;  // null-terminated for new_form
  // Runs parallel to fields, without the closing null. Request fields that get no place in the
  // window are skipped, so the two numberings can differ.
  std::vector<int> requestIndex;  // field -> index in the request
  FORM* form = nullptr;

  // The order matters: libform does not free a field still connected to a form, and the form must
  // be unposted while its window exists.
  ~PostedForm() {
    if (form) {
      unpost_form(form);
      free_form(form);
    }
    for (FIELD* f : fields)
      if (f) free_field(f);
    if (win) delwin(win);
  }
};

}  // namespace

// Runs one card until Escape or a button ends it. If the window or form cannot be set up, it
// returns a default outcome and leaves the request's values alone.
FormOutcome NcursesFormEditor::edit(FormRequest& req, const std::function<void()>& idle) {
  FormOutcome outcome;
  t_.select();
  // From here on the form owns the keyboard: the screen's own key polling must not take its keys.
  struct Owner {
    NcursesBackend::Terminal& t;
    // Runs on every return: pollKeys() gets the keyboard back, and the next present() clears the
    // window's remains.
    ~Owner() {
      curs_set(0);
      t.formActive = false;
      t.repaint = true;
    }
  } owner{t_};
  t_.formActive = true;
  const std::vector<int>& map = t_.rowMap;
  CellRect a = req.area;
  if (a.empty() || a.row < 0 || a.bottom() >= kScreenRows || a.column >= COLS) return outcome;
  int top = map[size_t(a.row)], bottom = map[size_t(a.bottom())];
  int left = std::max(a.column, 0), width = std::min(a.right(), COLS - 1) - left + 1;
  if (bottom >= LINES || width < 1) return outcome;

  PostedForm p;
  p.win = newwin(bottom - top + 1, width, top, left);
  if (!p.win) return outcome;
  keypad(p.win, TRUE);
  nodelay(p.win, TRUE);

  int lastEditable = -1, buttons = 0, active = 0;
  for (size_t i = 0; i < req.fields.size(); ++i) {
    const FormField& f = req.fields[i];
    int row = a.row + f.row;
    if (row < a.row || row > a.bottom() || f.column < 0 || f.column >= width) continue;
    int w = std::min(f.width, width - f.column);
    if (w < 1) continue;
    FIELD* field = new_field(1, w, map[size_t(row)] - top, f.column, 0, 0);
    if (!field) continue;
    short pair;
    if (f.button) {
      set_field_buffer(field, 0, forTerminal(buttonLabel(f.name, w), t_.utf8).c_str());
      // A button refuses typing but stays active, so the cursor can still stop on it.
      field_opts_off(field, O_EDIT);
      set_field_back(field, t_.attrsFor(kAttrButton, pair) | COLOR_PAIR(pair));
      ++buttons;
      ++active;
    } else {
      set_field_buffer(field, 0, forTerminal(f.value, t_.utf8).c_str());
      // Without O_AUTOSKIP a full field keeps the cursor; without O_BLANK the first key typed at
      // the field's start does not erase its text.
      field_opts_off(field, O_AUTOSKIP | O_BLANK);
      set_field_back(field, t_.attrsFor(kAttrField, pair) | COLOR_PAIR(pair));
      if (f.editable) {
        // An index into p.fields, taken before the push below; it is compared with current(), not
        // with request indexes.
        lastEditable = int(p.fields.size());
        ++active;
      } else {
        field_opts_off(field, O_ACTIVE);
      }
    }
    p.fields.push_back(field);
    p.requestIndex.push_back(int(i));
  }
  // With no field to stop on, only Escape could ever end the loop.
  if (active == 0) return outcome;
  // new_form() reads up to this null, and later loops stop one short of size() because of it.
  p.fields.push_back(nullptr);
  p.form = new_form(p.fields.data());
  if (!p.form) return outcome;
  short pair;
  wbkgdset(p.win, t_.attrsFor(kAttrWindow, pair) | COLOR_PAIR(pair) | ' ');
  set_form_win(p.form, p.win);
  set_form_sub(p.form, p.win);
  post_form(p.form);
  form_driver(p.form, REQ_END_FIELD);
  curs_set(1);
  wrefresh(p.win);

  auto current = [&] {
    FIELD* f = current_field(p.form);
    for (size_t i = 0; i + 1 < p.fields.size(); ++i)
      if (p.fields[i] == f) return int(i);
    return -1;
  };
  auto isButton = [&](int i) { return i >= 0 && req.fields[size_t(p.requestIndex[size_t(i)])].button; };
  bool done = false;
  while (!done) {
    wint_t ch = 0;
    int rc = ERR;
    // Typed-ahead keys are used up before the terminal is read, which keeps the order of typing.
    if (!req.typedAhead.empty()) {
      rc = asTerminalInput(req.typedAhead.front(), t_.utf8, ch);
      req.typedAhead.pop_front();
      if (rc == ERR) continue;
    } else {
      rc = wget_wch(p.win, &ch);
    }
    if (rc == ERR) {
      // No key is waiting, so the rest of the program gets its turn. Another curses screen may be
      // current afterwards, hence the new select().
      idle();
      t_.select();
      continue;
    }
    int at = current();
    int request = 0;
    if (rc == KEY_CODE_YES) {
      switch (int(ch)) {
        case KEY_LEFT: request = isButton(at) ? REQ_PREV_FIELD : REQ_PREV_CHAR; break;
        case KEY_RIGHT: request = isButton(at) ? REQ_NEXT_FIELD : REQ_NEXT_CHAR; break;
        case KEY_UP: case KEY_BTAB: request = REQ_PREV_FIELD; break;
        case KEY_DOWN: request = REQ_NEXT_FIELD; break;
        case KEY_BACKSPACE: request = REQ_DEL_PREV; break;
        case KEY_DC: request = REQ_DEL_CHAR; break;
        case KEY_HOME: request = REQ_BEG_FIELD; break;
        case KEY_END: request = REQ_END_FIELD; break;
        // Recast as character 13, the Enter key falls into the character branch below and shares
        // its handling.
        case KEY_ENTER: ch = 13; rc = OK; break;
        default: break;
      }
    }
    if (rc == OK) {
      if (ch == 27) {
        outcome.end = FormEnd::kEscape;
        done = true;
      } else if (ch == 13 || ch == 10) {
        // Enter on a button presses it; on the last text field it presses the card's only button.
        if (isButton(at) || (at == lastEditable && buttons == 1)) {
          int b = at;
          // Enter came from the last text field, so the loop looks up the single button; the
          // outcome then carries its index in the request.
          if (!isButton(b))
            for (size_t i = 0; i + 1 < p.fields.size(); ++i)
              if (isButton(int(i))) b = int(i);
          outcome.end = FormEnd::kButton;
          outcome.button = p.requestIndex[size_t(b)];
          done = true;
        } else {
          request = REQ_NEXT_FIELD;
        }
      } else if (ch == 9) {
        request = REQ_NEXT_FIELD;
      } else if (ch == 8 || ch == 127) {
        request = REQ_DEL_PREV;
      } else if (ch >= 0x20 && !isButton(at)) {
        if (t_.utf8) form_driver_w(p.form, OK, wchar_t(ch));
        else if (ch < 0x7F) form_driver(p.form, int(ch));
      }
    }
    if (request) {
      form_driver(p.form, request);
      // The cursor goes behind the existing text after each move, as it did when the form opened.
      if (request == REQ_NEXT_FIELD || request == REQ_PREV_FIELD) form_driver(p.form, REQ_END_FIELD);
    }
    wrefresh(p.win);
  }
  // Makes libform copy the current field's typing into its buffer; otherwise field_buffer() could
  // miss the latest edits. This runs after Escape too, so the texts are stored either way and the
  // caller tells the cases apart by outcome.end.
  form_driver(p.form, REQ_VALIDATION);
  for (size_t i = 0; i + 1 < p.fields.size(); ++i) {
    FormField& f = req.fields[size_t(p.requestIndex[i])];
    if (!f.editable) continue;
    // libform pads the buffer with blanks to the field's width, so trailing blanks are removed,
    // including those the operator typed.
    std::string text = field_buffer(p.fields[i], 0);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::string bytes = t_.utf8 ? utf8ToCp437(text) : text;
    if (int(bytes.size()) > f.width) bytes.resize(size_t(f.width));
    f.value = bytes;
  }
  return outcome;
}

std::unique_ptr<FormEditor> makeNcursesFormEditor(NcursesBackend::Terminal& t) {
  return std::make_unique<NcursesFormEditor>(t);
}

}  // namespace vpc
