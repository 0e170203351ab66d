// Reading the installed .NET Framework versions from the registry into framework rows.
#pragma once

#include "platform/toolkit/ComCtrls.h"
#include "platform/toolkit/Controls.h"
#include "survey/Survey.h"

namespace inventory {

// Appends one row per usable version key to list, in the registry's enumeration order. When
// the setup key cannot be opened: hides exportLink, disables list and says so in an error
// dialog. Registry errors leave as ERegistryException with the rows so far kept.
void ScanFrameworkKeys(TListView& list, TControl& exportLink);

}  // namespace inventory
