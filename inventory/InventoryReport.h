// The inventory report: the framework rows as a plain-text file with CR LF line ends, at a
// path the person picks in the save dialog.
#pragma once

#include <string>

#include "platform/toolkit/ComCtrls.h"
#include "platform/toolkit/Dialogs.h"

namespace inventory {

// The computer's NetBIOS name in the ANSI code page; empty when the system gives none.
std::string GetLocalComputerName();

// Asks for a file with dialog and writes list's rows into it. A failure while the file is
// written is shown in a message box and goes no further; cancelling does nothing.
void ExportInventory(TSaveDialog& dialog, const TListView& list);

}  // namespace inventory
