#include "inventory/FrameworkScan.h"

#include <string>

#include "platform/registry/Registry.h"
#include "platform/runtime/StringList.h"
#include "platform/toolkit/Dialogs.h"

namespace inventory {

void ScanFrameworkKeys(TListView& list, TControl& exportLink) {
  // The accessor and the name list are locals: both are released on every path, also when a
  // registry error leaves the scan.
  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  if (!registry.OpenKeyReadOnly(kNdpKeyPath)) {
    exportLink.SetVisible(false);
    list.SetEnabled(false);
    MessageDlg("No .NET Frameworks Found!", TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, 0);
    return;
  }
  TStringList names;
  registry.GetKeyNames(names);
  // From here on no key is current when a name's turn begins, so every version key is opened
  // by its full path from the root and the setup key is not held open during the loop.
  registry.CloseKey();

  for (int i = 0; i < names.Count(); ++i) {
    const std::string& name = names[i];
    if (name.empty() || name.front() != 'v')
      continue;  // "V5" and "CDF" are never opened
    if (!registry.OpenKeyReadOnly(kNdpKeyPath + name))
      continue;
    if (registry.ReadString("") == "deprecated") {
      registry.CloseKey();
      continue;
    }
    TListItem* row = list.Items().Add();
    if (registry.ValueExists("Version")) {
      row->SetCaption("v" + registry.ReadString("Version"));
    } else {
      row->SetCaption(name);
    }
    if (registry.ValueExists("SP")) {
      row->SubItems().Add("SP-" + std::to_string(registry.ReadInteger("SP")));
    } else {
      row->SubItems().Add("-");
    }
    // The client profile's version, where there is one, names what is installed more exactly.
    if (registry.KeyExists("Client") && registry.OpenKeyReadOnly("Client") &&
        registry.ValueExists("Version")) {
      row->SetCaption("v" + registry.ReadString("Version"));
    }
    registry.CloseKey();
  }
}

}  // namespace inventory
