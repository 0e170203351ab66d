// Writing fixtures needs the registry's write calls, which only this test program links.
#include <windows.h>

#include <stdexcept>

#include "tests/conformance/Fixture.h"

namespace {

std::string Full(const std::string& path) {
  return path.empty() ? RegistryFixture::kScratch
                      : std::string(RegistryFixture::kScratch) + "\\" + path;
}

class Advapi32Fixture : public RegistryFixture {
 public:
  Advapi32Fixture() { Clear(); }
  ~Advapi32Fixture() override { Clear(); }

  // One level at a time: the ANSI calls refuse a whole path longer than MAX_PATH.
  void Key(const std::string& path) override {
    HKEY parent = HKEY_LOCAL_MACHINE;
    const std::string full = Full(path);
    std::size_t start = 0;
    while (start < full.size()) {
      std::size_t end = full.find('\\', start);
      if (end == std::string::npos)
        end = full.size();
      HKEY child = nullptr;
      const LONG status = RegCreateKeyExA(parent, full.substr(start, end - start).c_str(), 0,
                                          nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
      if (parent != HKEY_LOCAL_MACHINE)
        RegCloseKey(parent);
      if (status != ERROR_SUCCESS)
        throw std::runtime_error("RegCreateKeyExA " + path);
      parent = child;
      start = end + 1;
    }
    if (parent != HKEY_LOCAL_MACHINE)
      RegCloseKey(parent);
  }

  void Value(const std::string& path, const std::string& name, std::uint32_t type,
             const std::string& bytes) override {
    Key(path);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, Full(path).c_str(), 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS) {  // value fixtures live at short paths
      throw std::runtime_error("RegOpenKeyExA " + path);
    }
    const LONG status =
        RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
      throw std::runtime_error("RegSetValueExA " + name);
  }

  void Clear() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kScratch); }
  int OpenHandles() const override { return -1; }
};

}  // namespace

std::unique_ptr<RegistryFixture> MakeFixture() {
  return std::make_unique<Advapi32Fixture>();
}
