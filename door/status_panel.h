#pragma once
// What the operator sees of the session: the status panel on design rows 19 to 24 with the
// caller's data, and above it where in the door the caller is.
#include <string_view>

#include "door/door.h"

namespace mv {

// Location texts.
inline constexpr std::string_view kLocationMainMenu = "Main menu";
inline constexpr std::string_view kLocationTextSearch = "Text search";
inline constexpr std::string_view kLocationCatSearch = "Cat search";
inline constexpr std::string_view kLocationPagePrompt = "[C] [M] ESC prompt";
inline constexpr std::string_view kLocationDataEntry = "Data entry";
inline constexpr std::string_view kUserLocationLabel = "User Location";

// Clears the screen and draws the caller's data, then any notes about the start.
void DrawStatusPanel(Door& door);
// The notes alone, as they are now (one added during the session shows at once).
void ShowOperatorNotes(Door& door);
// The time-left value on the panel (the minutes text of the time-left line).
void ShowTimeLeftValue(Door& door, std::string_view minutesText);

void ShowLocation(Door& door, std::string_view location);
void ShowUserLocation(Door& door);
void ClearLocationArea(Door& door);

}  // namespace mv
