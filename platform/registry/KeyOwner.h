// The one owner of a registry seam key: the handle owner of platform/runtime/UniqueHandle.h
// (move-only, noexcept, get/put/reset/release as wil's owners have them), closing with
// CloseKey.
//
// A predefined root key (LocalMachine() and the rest) is never closed by it: RegCloseKey on one
// would close the process-wide cached handle on Windows (Wine ignores it), so an owner may hold
// a root as the base of a walk without ending it for everyone else.
#pragma once

#include "platform/registry/RegistryApi.h"
#include "platform/runtime/UniqueHandle.h"

namespace regapi {

inline void CloseUnlessPredefined(Key key) noexcept {
  if (!IsPredefinedKey(key))
    CloseKey(key);
}

using UniqueKey = handles::UniqueHandle<Key, CloseUnlessPredefined, handles::Null<Key>>;

}  // namespace regapi
