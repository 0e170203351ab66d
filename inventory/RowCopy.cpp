#include "inventory/RowCopy.h"

#include <string>

#include "platform/toolkit/WindowSystem.h"

namespace inventory {

namespace {
constexpr unsigned kDefaultSound = 0;  // MB_OK
}  // namespace

void CopySelectedRow(const TListView& list) {
  const TListItem* row = list.Selected();
  if (row == nullptr)
    return;
  const std::string text = row->Caption() + " " + row->SubItems()[0];
  // When another program keeps the clipboard, the copy did not happen: the sound would
  // confirm something that is not so.
  if (!TheWindowSystem().SetClipboardText(text))
    return;
  TheWindowSystem().MessageBeep(kDefaultSound);
}

}  // namespace inventory
