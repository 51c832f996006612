// Stand-ins until the download flow defines these steps: a mark marks nothing and keeps the page
// prompt open; a lookup in download mode finds the file and prepares nothing.
#include "door/search/download_steps.h"

namespace mv {

void MarkListedFile(Door&) {}

void PrepareSingleTransfer(Door&) {}

}  // namespace mv
