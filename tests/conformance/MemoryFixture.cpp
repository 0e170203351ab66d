#include "platform/registry/memory/MemoryRegistry.h"
#include "tests/conformance/Fixture.h"

namespace {

class MemoryFixture : public RegistryFixture {
 public:
  void Key(const std::string& path) override { Registry().Key(Full(path)); }
  void Value(const std::string& path, const std::string& name, std::uint32_t type,
             const std::string& bytes) override {
    Registry().Key(Full(path)).Value(name, type, bytes);
  }
  void Clear() override { Registry().Reset(); }
  int OpenHandles() const override { return Registry().OpenHandleCount(); }

 private:
  static memreg::Registry& Registry() { return memreg::Registry::Instance(); }
  static std::string Full(const std::string& path) {
    return path.empty() ? kScratch : std::string(kScratch) + "\\" + path;
  }
};

}  // namespace

std::unique_ptr<RegistryFixture> MakeFixture() {
  return std::make_unique<MemoryFixture>();
}
