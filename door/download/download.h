#pragma once
// "d" at the main menu: the caller picks a protocol and downloads one file by name or the marked
// batch through the protocol driver; a good transfer is counted into this run's totals.
#include <string_view>

#include "door/door.h"

namespace mv {

inline constexpr std::string_view kSingleProtocolPrompt = "Protocol: [Y]modem,[X]modem or [Z]modem";
inline constexpr std::string_view kBatchProtocolPrompt = "Choose Your Batch Protocol: [Y]modem or [Z]modem";
inline constexpr std::string_view kProtocolRejected = "Protocol MUST be one of the displayed options!";
inline constexpr std::string_view kTransferGood = "File transfer GOOD, Updating account!";
inline constexpr std::string_view kTransferFailed = "Transfer failed, No charge to account!";
inline constexpr std::string_view kOverDailyLimits = "This file will exceed daily limits!";

// Texts on the operator's panel while a download runs.
inline constexpr std::string_view kPanelTransfer = "TX file(s)";
inline constexpr std::string_view kPanelWriteBatch = "write batch";

void Download(Door& door);

// The panel text of the download steps (design row 13, column 36).
void ShowDownloadPanelText(Door& door, std::string_view text);

// files.txm in the current directory: the marked paths, one per line, each logged as a
// download; the panel counts them. False when the list could not be written whole: the driver
// would send fewer files than the door charges.
bool WriteBatchList(Door& door);

}  // namespace mv
