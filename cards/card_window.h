#pragma once
// Cards in windows of the screen driver: the layout's window and fields, filled from and stored
// back into the record.
#include <string>
#include <string_view>

#include "cards/card_layout.h"
#include "platform/runtime/card_window.h"

namespace mv {

// A card as its window shows it: the layout's window and fields, with the record's values (longs
// and shorts as decimal digits, list elements one per line).
vpc::CardWindowSpec CardWindowFor(const CardLayout& card, std::string_view title);
// The text fields the operator filled go back into the record, cut to their widths.
void StoreCardWindow(const vpc::CardWindowSpec& window, CardLayout& card);

// Shows the card in a window of its own (closed with CloseCard); refreshes it when already open.
void ShowCard(vpc::CardWindows& windows, const CardLayout& card, std::string_view title);
// Lets the operator fill the card in its window until Escape or its button; `button` gets the
// name of the button that ended it, empty for Escape. The window stays open.
void FillCard(vpc::CardWindows& windows, CardLayout& card, std::string_view title, std::string& button);
void CloseCard(vpc::CardWindows& windows);

}  // namespace mv
