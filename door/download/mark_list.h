#pragma once
// The mark list: the paths of the files the caller marked at the page prompt, in marking order,
// in the list "download path" of the "down paths" card, with the session's next mark slot and
// marked bytes beside them. A download empties it.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.h"

namespace mv {

inline constexpr std::string_view kMarkListField = "download path";
constexpr int16_t kMaxMarks = 10;

inline int16_t MarkedCount(const DoorSession& s) { return int16_t(s.nextMarkSlot - 1); }

// Line n (1..10) of the mark list.
std::string MarkedPath(Door& door, int n);
// Adds a path at the next mark slot.
void AddMark(Door& door, std::string_view path, int32_t size);
// Empties the list, the next mark slot and the marked bytes.
void ClearMarks(Door& door);
// The mark list in the card's window on the operator's screen.
void ShowMarkList(Door& door);

// Whether one more file stays within the caller's daily allowance: the marked files, the
// files of this run and of today before it, below the files a day.
bool WithinDailyLimit(const DoorSession& s);

}  // namespace mv
