#include "inventory/InventoryReport.h"

#include <cstdint>
#include <cstring>

#include "platform/runtime/Exception.h"
#include "platform/runtime/TextFile.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/WindowSystem.h"

namespace inventory {

namespace {
// MAX_COMPUTERNAME_LENGTH plus the terminating NUL.
constexpr std::uint32_t kComputerNameBufferChars = 15 + 1;
}  // namespace

std::string GetLocalComputerName() {
  // Zeroed, so a call that fails or writes no NUL still leaves a terminated buffer; and a
  // failed call gives no name rather than whatever the buffer held.
  char buffer[kComputerNameBufferChars] = {};
  std::uint32_t lengthChars = kComputerNameBufferChars;
  if (!TheWindowSystem().GetComputerNameAnsi(buffer, &lengthChars))
    return std::string();
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

void ExportInventory(TSaveDialog& dialog, const TListView& list) {
  if (!dialog.Execute())
    return;
  try {
    // The dialog's full path as it is, in UTF-8: cutting it or converting it to the ANSI code
    // page could name another file than the one the person chose. The file closes on every
    // path, keeping what reached it before a failure.
    TTextFile report;
    report.Assign(dialog.FileName());
    report.Rewrite();
    report.Write("Installed .Net Frameworks on \"" + GetLocalComputerName() + "\" computer:");
    report.WriteLn();
    report.WriteLn();
    const int rowCount = list.Items().Count();
    for (int i = 0; i < rowCount; ++i) {
      const TListItem& row = *list.Items()[i];
      const std::string& servicePack = row.SubItems()[0];  // raises before the line starts
      report.Write(row.Caption());
      report.Write(" / ");
      report.Write(servicePack);
      report.WriteLn();
    }
    report.Close();
  } catch (const Exception& error) {
    ShowMessage(error.Message());
  }
}

}  // namespace inventory
