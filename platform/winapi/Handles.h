// Owners for Win32 handles, shared by every Windows program in the repo (the product, the
// bench programs, the end-to-end driver, the conformance fixtures): one alias per handle kind
// over the one owner template (platform/runtime/UniqueHandle.h), each releasing with the call
// that kind needs, noexcept. Raw handles appear only where an API is called. Header-only and
// toolkit-free on purpose: a test program includes it without linking any of our libraries.
#pragma once

#include <windows.h>

#include "platform/runtime/UniqueHandle.h"

namespace winapi {

// The one template, the run-time's; named here as well, for the aliases below and for the kinds
// a program owns of its own (WinHttpFetch.cpp's sessions, the e2e driver's desktops).
using handles::Null;
using handles::UniqueHandle;

namespace close {
inline void Window(HWND handle) noexcept {
  ::DestroyWindow(handle);
}
inline void GdiObject(HGDIOBJ handle) noexcept {
  ::DeleteObject(handle);
}
inline void Font(HFONT handle) noexcept {
  GdiObject(handle);
}
inline void Bitmap(HBITMAP handle) noexcept {
  GdiObject(handle);
}
inline void Global(HGLOBAL handle) noexcept {
  ::GlobalFree(handle);
}
inline void MemoryDc(HDC handle) noexcept {
  ::DeleteDC(handle);
}
inline void Kernel(HANDLE handle) noexcept {
  ::CloseHandle(handle);
}
inline void Key(HKEY handle) noexcept {
  ::RegCloseKey(handle);
}
inline void Find(HANDLE handle) noexcept {
  ::FindClose(handle);
}
inline void Local(HLOCAL handle) noexcept {
  ::LocalFree(handle);
}
}  // namespace close

inline HANDLE InvalidHandle() noexcept {
  return INVALID_HANDLE_VALUE;
}

using UniqueHwnd = UniqueHandle<HWND, close::Window, Null<HWND>>;
using UniqueHfont = UniqueHandle<HFONT, close::Font, Null<HFONT>>;
using UniqueHbitmap = UniqueHandle<HBITMAP, close::Bitmap, Null<HBITMAP>>;
using UniqueHglobal = UniqueHandle<HGLOBAL, close::Global, Null<HGLOBAL>>;
// A DC made with CreateCompatibleDC; a DC borrowed from a window is released, not deleted.
using UniqueHdc = UniqueHandle<HDC, close::MemoryDc, Null<HDC>>;
// Processes, threads, events: kernel objects whose empty value is null.
using UniqueHandleNull = UniqueHandle<HANDLE, close::Kernel, Null<HANDLE>>;
// CreateFile's handles, whose failure value is INVALID_HANDLE_VALUE, not null.
using UniqueFile = UniqueHandle<HANDLE, close::Kernel, InvalidHandle>;
using UniqueHkey = UniqueHandle<HKEY, close::Key, Null<HKEY>>;
// FindFirstFileExW's search handles: closed with FindClose, failed as INVALID_HANDLE_VALUE.
using UniqueFind = UniqueHandle<HANDLE, close::Find, InvalidHandle>;
// Memory the system allocated for the caller with LocalAlloc (FormatMessageW's
// FORMAT_MESSAGE_ALLOCATE_BUFFER, CommandLineToArgvW's array).
using UniqueHlocal = UniqueHandle<HLOCAL, close::Local, Null<HLOCAL>>;

}  // namespace winapi
