// Copying one framework row to the clipboard as a line of plain text.
#pragma once

#include "platform/toolkit/ComCtrls.h"

namespace inventory {

// Puts the selected row's "Caption SubItems[0]" on the clipboard and plays the default
// sound. Nothing happens without a selection; a row without sub-items raises
// EStringListError before the clipboard is touched.
void CopySelectedRow(const TListView& list);

}  // namespace inventory
