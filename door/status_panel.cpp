/*
 * Draws the operator's local view of a session through the door's display and screen. Text goes
 * out by one of two routes: panel fields and notes are placed by design row and column, while the
 * location and its label are fitted to a pixel rectangle in a named font. DrawStatusPanel comes
 * first, since it wipes the whole screen; later calls update single parts. The drawing and
 * clearing functions share door.locationShown, which records the place now on screen so that
 * repeats can be skipped.
 */
#include "door/status_panel.h"

#include <string>

#include "line/terminal/show_local_text.h"
#include "platform/runtime/design_grid.h"

namespace mv {

namespace {

// Design rows and columns of the panel.
constexpr int kPanelTop = 19;
constexpr int kPanelBottom = 24;
constexpr int kNameRow = 20, kNameColumn = 1, kWhereColumn = 30;
constexpr int kSecondRow = 21, kSecurityColumn = 2, kSecurityValueColumn = 13;
constexpr int kTimeLeftColumn = 26, kTimeLeftValueColumn = 39;
constexpr int kThirdRow = 22, kSpeedColumn = 2, kSpeedValueColumn = 12;
constexpr int kPortColumn = 26, kPortValueColumn = 31, kDoorColumn = 47, kDoorValueColumn = 54;

// The location display: its label box at design row 1, the location at row 4, columns 5 to 25;
// rows 2 to 4 are the area cleared between places.
constexpr int kLabelRow = 1;
constexpr int kLocationRow = 4;
constexpr int kLocationAreaTop = 2;
constexpr int kLocationColumn = 5;
constexpr int kLocationWidth = 21;
constexpr const char* kLocationFont = "Helv Normal 8";

// Notes about the start, below the location display and above the panel.
constexpr int kFirstNoteRow = 14;
constexpr int kLastNoteRow = 18;

void show(Door& door, int row, int column, std::string_view text) {
  door.runTime.display().showText(vpc::designLine(row, column), text);
}

// Turns the design row and the 21-column field into a pixel rectangle by setting it as the
// display's region and reading that region back. The display keeps this region afterwards.
void showInField(Door& door, int row, std::string_view text) {
  vpc::LocalDisplay& display = door.runTime.display();
  display.setRegion(vpc::designLine(row, kLocationColumn, kLocationWidth));
  vpc::PixelRect px = display.regionPixels();
  vpc::FontRecord font = ScreenAdapter::FontRecordFor(kLocationFont);
  // A string_view need not end in a zero byte, so the text is copied before c_str() is passed on.
  std::string shown(text);
  // The edges go in as bottom, right, top, left; all four are int16_t, so a swapped pair would
  // still compile.
  ShowLocalText(door.screen.screen(), font, int16_t(px.bottom), int16_t(px.right), int16_t(px.top),
                int16_t(px.left), shown.c_str());
}

}  // namespace

void DrawStatusPanel(Door& door) {
  vpc::LocalDisplay& display = door.runTime.display();
  door.screen.screen().clearScreen();
  // The location has just been wiped with the screen. If its record stayed, ShowLocation would
  // take the same place for already drawn and return early.
  door.locationShown.clear();
  vpc::DesignRegion rows;
  rows.topLeft = vpc::DesignCorner{kPanelTop, 0, 0};
  rows.bottomRight = vpc::DesignCorner{kPanelBottom, 0, vpc::kDesignColumns - 1};
  display.clearRegion(rows);

  const CallInfo& c = door.caller;
  show(door, kNameRow, kNameColumn, c.Get("name"));
  show(door, kSecondRow, kSecurityColumn, "Security");
  show(door, kSecondRow, kSecurityValueColumn, c.Get("security"));
  show(door, kNameRow, kWhereColumn, c.Get("where"));
  show(door, kThirdRow, kSpeedColumn, "Speed");
  show(door, kThirdRow, kSpeedValueColumn, door.session.speedText);
  // Only the label is drawn here; the value comes from ShowTimeLeftValue.
  show(door, kSecondRow, kTimeLeftColumn, "Time left");
  show(door, kThirdRow, kPortColumn, "Port");
  show(door, kThirdRow, kPortValueColumn, c.Get("comm?"));
  show(door, kThirdRow, kDoorColumn, "Door#");
  show(door, kThirdRow, kDoorValueColumn, c.Get("door #"));

  ShowOperatorNotes(door);
}

// Each call redraws from the first note, so a repeated call puts earlier notes on their same rows.
void ShowOperatorNotes(Door& door) {
  int row = kFirstNoteRow;
  for (const std::string& note : door.session.operatorNotes) {
    // Five notes fit, on rows 14 to 18; a sixth would land on row 19, the panel's top, so later
    // ones are not shown.
    if (row > kLastNoteRow) break;
    show(door, row++, kNameColumn, note);
  }
}

void ShowTimeLeftValue(Door& door, std::string_view minutesText) {
  show(door, kSecondRow, kTimeLeftValueColumn, minutesText);
}

void ShowLocation(Door& door, std::string_view location) {
  // The loops show their place at every turn; the same place is not drawn over itself again.
  if (door.locationShown == location) return;
  showInField(door, kLocationRow, location);
  door.locationShown = location;
}

void ShowUserLocation(Door& door) { showInField(door, kLabelRow, kUserLocationLabel); }

void ClearLocationArea(Door& door) {
  vpc::DesignRegion area;
  area.topLeft = vpc::DesignCorner{kLocationAreaTop, 0, kLocationColumn};
  // The corner is the last column inside the area: 5 + 21 - 1 = 25. The label on row 1 lies
  // outside and stays.
  area.bottomRight = vpc::DesignCorner{kLocationRow, 0, kLocationColumn + kLocationWidth - 1};
  door.runTime.display().clearRegion(area);
  // Forgetting the place lets the next ShowLocation draw even the same text again.
  door.locationShown.clear();
}

}  // namespace mv
