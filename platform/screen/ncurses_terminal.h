#pragma once
// The curses state of the console backend, shared by its drawing and its form editor. Only these
// two sources include curses; its macros stay out of the rest of the screen.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <form.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/ncurses_backend.h"
#include "platform/screen/operator_signal.h"

namespace vpc {

struct NcursesBackend::Terminal {
  ~Terminal();

  void select() { set_term(screen); }
  attr_t attrsFor(uint8_t pcAttr, short& pair) const;
  void putCell(WINDOW* w, int y, int x, const Cell& c);
  // Draws `cells` onto stdscr through the row map.
  void draw(const CellGrid& cells);
  void resized();

  int fd = -1;
  bool ownFd = false;
  FILE* in = nullptr;
  FILE* out = nullptr;
  SCREEN* screen = nullptr;
  bool utf8 = false;
  bool colors = false;
  bool suspended = false;
  bool formActive = false;   // the form editor owns the keyboard and the cursor
  bool repaint = false;      // the terminal's contents are unknown: redraw everything
  std::vector<int> rowMap;
  std::string note;          // the launcher's newest note, on the last row when there is one to spare
  CellGrid shown;            // the cells last presented, for redraws after resize or a form
  std::unique_ptr<OperatorSignal> signal;
  std::unique_ptr<FormEditor> forms;
};

}  // namespace vpc
