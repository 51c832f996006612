/*
 * Shows the cell grid on a curses terminal and turns curses input into key events.
 * NcursesBackend::open() checks the descriptor and the terminal, starts curses and fills a
 * Terminal; present() draws through its rowMap, pollKeys() drains the waiting input, and the form
 * editor works on the same Terminal. The flags suspended and formActive keep present() and
 * pollKeys() off the curses screen while a child program or a card window has it. The flag repaint
 * makes the next drawing start from a cleared window.
 */
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "platform/charset/cp437.h"
#include "platform/screen/ncurses_terminal.h"
#include "platform/screen/scan_codes.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the address sanitizer through __has_feature, GCC by defining
// __SANITIZE_ADDRESS__, hence the two tests.
#define MV_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MV_LEAK_CHECKED 1
#endif
#ifdef MV_LEAK_CHECKED
// ncurses keeps the screen it set up for a newterm() that then failed (an unknown TERM): the
// leak checker is told it is the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }
#endif

namespace vpc {

std::unique_ptr<FormEditor> makeNcursesFormEditor(NcursesBackend::Terminal& t);

namespace {

// PC colour number (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey) to curses.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Whether `fd` is this process's controlling terminal, the one /dev/tty opens: the kernel gives
// the terminal's session only to a process it controls.
bool isControllingTerminal(int fd) { return isatty(fd) && tcgetsid(fd) != -1; }

// One terminal can be reached through several device files, so character devices are compared by
// device number and other files by file system and inode. A descriptor that cannot be examined
// counts as different.
bool sameTerminal(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Single and double strokes share a glyph: 0xC4 and 0xCD both give the horizontal line. The ACS_
// names read a table that curses fills at start-up, so this cannot become a constant table. 0
// means no substitute; putCell() then chooses a blank or "?".
chtype acsFor(uint8_t b) {
  switch (b) {
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xDA: case 0xC9: return ACS_ULCORNER;
    case 0xBF: case 0xBB: return ACS_URCORNER;
    case 0xC0: case 0xC8: return ACS_LLCORNER;
    case 0xD9: case 0xBC: return ACS_LRCORNER;
    case 0xC3: case 0xCC: return ACS_LTEE;
    case 0xB4: case 0xB9: return ACS_RTEE;
    case 0xC2: case 0xCB: return ACS_TTEE;
    case 0xC1: case 0xCA: return ACS_BTEE;
    case 0xC5: case 0xCE: return ACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: return ACS_BLOCK;
    default: return 0;
  }
}

// Codes not listed give an empty event, which pollKeys() drops.
KeyEvent keyForCode(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(12)) return functionKey(code - KEY_F(0));
  switch (code) {
    case KEY_UP: return extendedKey(kScanUp);
    case KEY_DOWN: return extendedKey(kScanDown);
    case KEY_LEFT: return extendedKey(kScanLeft);
    case KEY_RIGHT: return extendedKey(kScanRight);
    case KEY_HOME: return extendedKey(kScanHome);
    case KEY_END: return extendedKey(kScanEnd);
    case KEY_PPAGE: return extendedKey(kScanPageUp);
    case KEY_NPAGE: return extendedKey(kScanPageDown);
    case KEY_IC: return extendedKey(kScanInsert);
    case KEY_DC: return extendedKey(kScanDelete);
    // Back-tab is Tab's scan code with character 0; the form editor recognises it by that pair.
    case KEY_BTAB: return KeyEvent{kScanTab, 0};
    case KEY_BACKSPACE: return keyForChar(kCharBackspace);
    case KEY_ENTER: return kKeyEnter;
    default: return KeyEvent{};
  }
}

KeyEvent keyForWideChar(wint_t ch) {
  switch (ch) {
    case 10: case 13: return kKeyEnter;
    case 127: return keyForChar(kCharBackspace);
    default: break;
  }
  if (ch < 0x80) return keyForChar(uint8_t(ch));
  // A character that code page 437 lacks converts to 0 and so becomes an empty event.
  uint8_t b = unicodeToCp437(char32_t(ch), 0);
  return b ? KeyEvent{0, b} : KeyEvent{};
}

}  // namespace

std::vector<int> spreadRows(int lines) {
  std::vector<int> map(kScreenRows);
  for (int r = 0; r < kScreenRows; ++r) map[size_t(r)] = lines > kScreenRows ? r * lines / kScreenRows : r;
  return map;
}

// The form editor holds a reference to this Terminal, so it goes first. Curses must restore the
// terminal before its streams are closed, and fd is closed only if open() obtained it itself.
NcursesBackend::Terminal::~Terminal() {
  forms.reset();
  if (screen) {
    select();
    curs_set(1);
    endwin();
    delscreen(screen);
  }
  if (in) fclose(in);
  if (out) fclose(out);
  if (ownFd && fd >= 0) close(fd);
}

// Splits a PC attribute into curses attributes and a colour pair: 0x1F has foreground 7,
// background 1 and the bright bit, which gives pair 1 * 8 + 7 = 15 and A_BOLD. Without colours, a
// background other than black shows as reverse video.
attr_t NcursesBackend::Terminal::attrsFor(uint8_t pc, short& pair) const {
  int fg = pc & 0x07, bg = (pc >> 4) & 0x07;
  attr_t a = (pc & kAttrBright) ? A_BOLD : A_NORMAL;
  pair = 0;
  if (colors) {
    pair = short(bg * 8 + fg);
    if (pair == kAttrNormal) pair = 0;  // grey on black is the terminal's own default
  } else if (bg != 0) {
    a |= A_REVERSE;
  }
  return a;
}

void NcursesBackend::Terminal::putCell(WINDOW* w, int y, int x, const Cell& c) {
  short pair;
  attr_t a = attrsFor(c.attr, pair);
  if (utf8) {
    wchar_t wc[2] = {wchar_t(cp437ToUnicode(c.ch)), 0};
    cchar_t cc;
    setcchar(&cc, wc, a, pair, nullptr);
    mvwadd_wch(w, y, x, &cc);
    return;
  }
  // Outside UTF-8, printable ASCII goes out as it is and line drawing through acsFor(); of the
  // rest, byte 0 becomes a blank and others "?".
  chtype ch = (c.ch >= 0x20 && c.ch < 0x7F) ? chtype(c.ch) : acsFor(c.ch);
  if (!ch) ch = c.ch == 0 ? ' ' : '?';
  mvwaddch(w, y, x, ch | a | COLOR_PAIR(pair));
}

void NcursesBackend::Terminal::draw(const CellGrid& cells) {
  int lines = LINES, cols = std::min(COLS, kScreenColumns);
  for (int r = 0; r < kScreenRows; ++r) {
    int y = rowMap[size_t(r)];
    if (y >= lines) break;
    for (int x = 0; x < cols; ++x) putCell(stdscr, y, x, cells.at(x, r));
    // Rows the spread leaves between two screen rows: frames go on, backgrounds too.
    int nextY = r + 1 < kScreenRows ? rowMap[size_t(r + 1)] : lines;
    for (int gy = y + 1; gy < nextY && gy < lines; ++gy)
      for (int x = 0; x < cols; ++x) {
        const Cell& above = cells.at(x, r);
        Cell below = r + 1 < kScreenRows ? cells.at(x, r + 1) : Cell{};
        // A gap takes its neighbours' attribute only where both agree, so a coloured area does not
        // spill past its edge. A stroke that leaves the upper cell and enters the lower one
        // overrides this.
        Cell gap{' ', above.attr == below.attr ? above.attr : uint8_t(kAttrNormal)};
        if (boxConnectsDown(above.ch) && boxConnectsUp(below.ch)) gap = Cell{boxVerticalFor(above.ch), above.attr};
        putCell(stdscr, gy, x, gap);
      }
  }
  if (!note.empty() && LINES > kScreenRows) {
    mvwaddnstr(stdscr, LINES - 1, 0, note.c_str(), COLS);
    wclrtoeol(stdscr);
  }
}

void NcursesBackend::Terminal::resized() {
  rowMap = spreadRows(!note.empty() && LINES > kScreenRows ? LINES - 1 : LINES);
  repaint = true;
}

// Every early return leaves the clean-up to Terminal's destructor, so a resource has to be stored
// in t as soon as it is obtained.
std::unique_ptr<NcursesBackend> NcursesBackend::open(const ConsoleOptions& options, std::string& why) {
  auto t = std::make_unique<Terminal>();
  t->fd = options.fd;
  if (t->fd < 0) {
    t->fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t->fd < 0) {
      why = "no terminal";
      return nullptr;
    }
    t->ownFd = true;
  }
  if (!isatty(t->fd)) {
    why = "standard output is not a terminal";
    return nullptr;
  }
  // /dev/tty is a device of its own: compare the caller's descriptors with the terminal it stands for.
  for (int callerFd : options.callerLineFds)
    if (sameTerminal(t->fd, callerFd) || (t->ownFd && isControllingTerminal(callerFd))) {
      why = "the terminal is the caller's line";
      return nullptr;
    }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    why = "TERM is not set";
    return nullptr;
  }
  // A console needs the locale's character set to show line drawing; programs start in "C".
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  // A locale the program has already chosen is kept, and only the character type category changes,
  // so number formats stay as they were.
  if (!ctype || !std::strcmp(ctype, "C") || !std::strcmp(ctype, "POSIX")) std::setlocale(LC_CTYPE, "");
  t->utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  // Copies that a child program does not inherit (dup() would drop close-on-exec).
  int inFd = fcntl(t->fd, F_DUPFD_CLOEXEC, 0), outFd = fcntl(t->fd, F_DUPFD_CLOEXEC, 0);
  t->in = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
  t->out = outFd >= 0 ? fdopen(outFd, "w") : nullptr;
  if (!t->in || !t->out) {
    // A successful fdopen() takes over its descriptor, so only one that got no stream is closed by
    // hand.
    if (!t->in && inFd >= 0) close(inFd);
    if (!t->out && outFd >= 0) close(outFd);
    why = "cannot open the terminal";
    return nullptr;
  }
  t->screen = newterm(term, t->out, t->in);
  if (!t->screen) {
    why = std::string("TERM=") + term + " is not usable";
    return nullptr;
  }
  t->select();
  char* cup = tigetstr("cup");
  // tigetstr() answers null for a capability the terminal lacks and -1 for a name that is not a
  // string capability.
  if (!cup || cup == reinterpret_cast<char*>(-1)) {
    why = std::string("TERM=") + term + " cannot place the cursor";
    return nullptr;
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // With nodelay, wget_wch() returns ERR when no key is waiting, which is what ends the loop in
  // pollKeys().
  nodelay(stdscr, TRUE);
  meta(stdscr, TRUE);
  curs_set(0);
  // After an Escape byte curses waits 40 ms for the rest of a function key sequence before it
  // reports Escape itself.
  set_escdelay(40);
  // Eight backgrounds times eight foregrounds need pairs 0 to 63. Pair 0 cannot be redefined, and
  // attrsFor() maps the normal attribute to it, so both numbers are skipped below.
  if (has_colors() && start_color() == OK && COLOR_PAIRS >= 64) {
    t->colors = true;
    for (short bg = 0; bg < 8; ++bg)
      for (short fg = 0; fg < 8; ++fg)
        if (bg * 8 + fg != 0 && bg * 8 + fg != kAttrNormal) init_pair(short(bg * 8 + fg), kCursesColor[fg], kCursesColor[bg]);
  }
  t->resized();
  if (options.operatorSignal) t->signal = std::make_unique<OperatorSignal>();
  return std::unique_ptr<NcursesBackend>(new NcursesBackend(std::move(t)));
}

NcursesBackend::NcursesBackend(std::unique_ptr<Terminal> t) : t_(std::move(t)) {}

NcursesBackend::~NcursesBackend() = default;

void NcursesBackend::present(const CellGrid& cells, bool force) {
  // Kept even when nothing is drawn, so that a resize seen by pollKeys() can redraw the latest
  // cells.
  t_->shown = cells;
  if (t_->suspended || t_->formActive) return;
  t_->select();
  if (t_->repaint || force) {
    if (t_->repaint) {
      wclear(stdscr);
      t_->repaint = false;
    }
  }
  t_->draw(cells);
  wnoutrefresh(stdscr);
  doupdate();
}

void NcursesBackend::pollKeys(uint64_t, std::deque<KeyEvent>& out) {
  if (t_->signal) t_->signal->takeKeys(out);
  // Keys from the signal are taken before this test, so they still arrive during a child program
  // or a card window.
  if (t_->suspended || t_->formActive) return;
  t_->select();
  // At most 64 reads per call, so a flood of input cannot hold up the caller; the rest waits for
  // the next poll.
  for (int guard = 0; guard < 64; ++guard) {
    wint_t ch;
    int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) break;
    KeyEvent k;
    if (rc == KEY_CODE_YES) {
      if (int(ch) == KEY_RESIZE) {
        t_->resized();
        present(t_->shown, true);
        continue;
      }
      k = keyForCode(int(ch));
    } else {
      k = keyForWideChar(ch);
    }
    if (!k.none()) out.push_back(k);
  }
}

void NcursesBackend::collectPollFds(std::vector<pollfd>& fds) {
  // While suspended the keys belong to the child program; polling the descriptor would wake the
  // caller for input that pollKeys() leaves unread.
  if (!t_->suspended) fds.push_back(pollfd{t_->fd, POLLIN, 0});
  if (t_->signal) t_->signal->collectPollFds(fds);
}

void NcursesBackend::beep(int, int) {
  // A terminal has one bell; pitch and length are the driver's to ignore.
  t_->select();
  ::beep();
}

// The curses modes are saved before endwin() gives the terminal back, because resumeAfterChild()
// restores them. A repeated call returns early and so cannot save the wrong modes.
void NcursesBackend::suspendForChild() {
  if (t_->suspended) return;
  t_->select();
  def_prog_mode();
  endwin();
  t_->suspended = true;
}

void NcursesBackend::resumeAfterChild() {
  if (!t_->suspended) return;
  t_->select();
  reset_prog_mode();
  t_->suspended = false;
  // The child may have written anywhere, so the next present() clears and redraws everything.
  t_->repaint = true;
}

void NcursesBackend::showOperatorNotes(const std::vector<std::string>& notes) {
  std::string newest = notes.empty() ? std::string() : notes.back();
  if (newest == t_->note) return;
  // Only a note that appears or goes moves the rows; a changed text keeps the map and shows at the
  // next present().
  bool rowsChange = newest.empty() != t_->note.empty();
  t_->note = newest;
  if (rowsChange) {
    t_->select();
    t_->resized();
  }
}

// Built on first use and kept by the Terminal; the caller must not delete it.
FormEditor* NcursesBackend::formEditor() {
  if (!t_->forms) t_->forms = makeNcursesFormEditor(*t_);
  return t_->forms.get();
}

}  // namespace vpc
