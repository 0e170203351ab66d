// The one owner template for every handle in the repo: Windows' own (platform/winapi/Handles.h)
// and the registry seam's keys (platform/registry/KeyOwner.h). Move-only, one alias per handle
// kind, each releasing with the call that kind needs, noexcept; get/put/reset/release as wil's
// owners have them. Header-only and free of any system's headers, so that code built for both
// systems (the registry layer) holds its handles the way the Windows code does.
#pragma once

#include <utility>

namespace handles {

// Empty is Empty(): nullptr for most kinds, INVALID_HANDLE_VALUE for Windows' files.
template <typename Handle, void (*Close)(Handle) noexcept, Handle Empty() noexcept>
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other)
      reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Empty(); }
  // Gives the handle up without closing it (someone else, or Windows, owns it now).
  Handle release() noexcept { return std::exchange(handle_, Empty()); }
  // For an out-parameter (RegOpenKeyExW(..., key.put())): closes what it held first, so the
  // API fills an empty owner.
  Handle* put() noexcept {
    reset();
    return &handle_;
  }
  // Forgets the handle before closing it, so a callback running during the close (a window's
  // WM_NCDESTROY) already sees this owner empty.
  void reset(Handle handle = Empty()) noexcept {
    const Handle old = std::exchange(handle_, handle);
    if (old != Empty())
      Close(old);
  }

 private:
  Handle handle_ = Empty();
};

template <typename Handle>
constexpr Handle Null() noexcept {
  return nullptr;
}

}  // namespace handles
