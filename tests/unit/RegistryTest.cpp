// What the accessor asks of the registry: the access masks, the bases it resolves paths
// against, and reads that stay right when a value changes between calls.
#include <stdexcept>
#include <string>

#include "platform/registry/KeyOwner.h"
#include "platform/registry/Registry.h"
#include "platform/runtime/Exception.h"
#include "tests/unit/TestSupport.h"

using namespace std::string_literals;

namespace {

class RegistryTest : public HeadlessTest {};

TEST_F(RegistryTest, OpensForReadingAndProbesWithTheNarrowerMask) {
  Registry().Key("Top\\Mid\\Client");
  {
    TRegistry registry(regapi::kKeyRead);
    registry.SetRootKey(regapi::LocalMachine());
    ASSERT_TRUE(registry.OpenKeyReadOnly("Top"));
    ASSERT_TRUE(registry.OpenKeyReadOnly("Mid"));  // relative to the current key
    EXPECT_TRUE(registry.KeyExists("Client"));
    EXPECT_EQ(Registry().OpenHandleCount(), 1);  // opening Mid closed Top; the probe closed
  }
  const auto& opens = Registry().Opens();
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(opens[0].path, "Top");
  EXPECT_EQ(opens[0].sam, 0x20019u);
  EXPECT_EQ(opens[1].path, "Top\\Mid");
  EXPECT_EQ(opens[2].path, "Top\\Mid\\Client");
  EXPECT_EQ(opens[2].sam, 0x20009u);
}

TEST_F(RegistryTest, ALeadingBackslashMeansFromTheRootEvenWithAKeyCurrent) {
  Registry().Key("Top\\Mid");
  Registry().Key("Mid");
  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  ASSERT_TRUE(registry.OpenKeyReadOnly("Top"));
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\Mid"));
  EXPECT_EQ(Registry().Opens().back().path, "Mid");
  EXPECT_TRUE(registry.KeyExists("\\Top\\Mid"));
  EXPECT_FALSE(registry.KeyExists("Top"));  // relative to Mid, where there is no Top
}

TEST_F(RegistryTest, ReleasingTheAccessorClosesItsCurrentKey) {
  Registry().Key("Top");
  auto registry = std::make_unique<TRegistry>(regapi::kKeyRead);
  registry->SetRootKey(regapi::LocalMachine());
  ASSERT_TRUE(registry->OpenKeyReadOnly("Top"));
  EXPECT_EQ(Registry().OpenHandleCount(), 1);
  registry.reset();
  EXPECT_EQ(Registry().OpenHandleCount(), 0);
}

TEST_F(RegistryTest, AStringThatChangesBetweenTheSizeQueryAndTheReadIsReadWhole) {
  auto key = Registry().Key("Top").String("Version", "1.0");
  const std::string longer(3000, 'z');
  int queries = 0;
  Registry().SetQueryHook([&] {
    if (++queries == 1)
      key.String("Version", longer);  // grows after the size was taken
  });
  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  ASSERT_TRUE(registry.OpenKeyReadOnly("Top"));
  EXPECT_EQ(registry.ReadString("Version"), longer);

  queries = 0;
  Registry().SetQueryHook([&] {
    if (++queries == 1)
      key.String("Version", "9");  // shrinks: only what was written counts
  });
  EXPECT_EQ(registry.ReadString("Version"), "9");

  queries = 0;
  Registry().SetQueryHook([&] {
    if (++queries == 1)
      key.Dword("Version", 3);  // changes type between the two calls
  });
  try {
    registry.ReadString("Version");
    ADD_FAILURE() << "a value that became a number must not read as text";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Invalid registry data type: \"Version\"");
  }

  key.String("Version", "1.0");
  queries = 0;
  Registry().SetQueryHook([&] {
    if (++queries == 1)
      key.Value("Version", regapi::kRegBinary, "");  // emptied, and of another type
  });
  EXPECT_EQ(registry.ReadString("Version"), "");
}

TEST_F(RegistryTest, AValueThatNeverStopsGrowingFailsInsteadOfHanging) {
  auto key = Registry().Key("Top").String("Version", "1");
  std::string text = "1";
  Registry().SetQueryHook([&] {
    text += std::string(100, 'g');
    key.String("Version", text);
  });
  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  ASSERT_TRUE(registry.OpenKeyReadOnly("Top"));
  EXPECT_THROW(registry.ReadString("Version"), ERegistryException);
}

TEST_F(RegistryTest, ANameThatCannotBeReadIsSkippedAndTheListingGoesOn) {
  // Longer than any buffer the listing will grow to: the call keeps asking for more.
  for (const std::string& name : {"a"s, std::string(70000, 'x'), "z"s})
    Registry().Key("Top\\" + name);
  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  ASSERT_TRUE(registry.OpenKeyReadOnly("Top"));
  TStringList names;
  registry.GetKeyNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1], "z");
}

TEST_F(RegistryTest, TheStandInConnectsToDeclaredMachinesAndCountsTheirHandles) {
  Registry().Key("SOFTWARE\\Here");
  Registry().Machine("Far").Key("SOFTWARE\\There");
  Registry().Machine("Locked");
  Registry().RefuseConnect("LOCKED", regapi::kAccessDenied);
  Registry().SetLocalComputerName("HOME");

  struct {
    const char* machine;
    regapi::Status status;
    const char* reachable;  // a key the connected HKLM holds, when connected
  } const cases[] = {
      {"far", regapi::kSuccess, "SOFTWARE\\There"},
      {"\\\\FAR", regapi::kSuccess, "SOFTWARE\\There"},
      {"home", regapi::kSuccess, "SOFTWARE\\Here"},
      {"", regapi::kSuccess, "SOFTWARE\\Here"},
      {"Locked", regapi::kAccessDenied, nullptr},
      {"Nowhere", regapi::kBadNetPath, nullptr},
  };
  for (const auto& c : cases) {
    regapi::Key machine = nullptr;
    ASSERT_EQ(regapi::ConnectRegistry(c.machine, regapi::LocalMachine(), &machine), c.status)
        << c.machine;
    if (c.reachable == nullptr) {
      EXPECT_EQ(machine, nullptr);
      continue;
    }
    EXPECT_EQ(Registry().OpenHandleCount(), 1) << c.machine;
    TRegistry registry(regapi::kKeyRead);
    registry.SetRootKey(machine);
    EXPECT_TRUE(registry.KeyExists(c.reachable)) << c.machine;
    EXPECT_EQ(registry.KeyExists("SOFTWARE\\Here"), c.reachable == std::string("SOFTWARE\\Here"));
    EXPECT_EQ(regapi::CloseKey(machine), regapi::kSuccess);
    EXPECT_EQ(Registry().OpenHandleCount(), 0) << c.machine;
    EXPECT_EQ(regapi::CloseKey(machine), regapi::kInvalidHandle);  // closed once only
  }
}

TEST_F(RegistryTest, TheStandInKeepsARemoteMachinesThirtyTwoBitViewUnderWow6432Node) {
  Registry().Machine("Far").Key("SOFTWARE\\Wow6432Node\\Old");
  regapi::Key machine = nullptr;
  ASSERT_EQ(regapi::ConnectRegistry("Far", regapi::LocalMachine(), &machine), regapi::kSuccess);
  TRegistry registry(regapi::kKeyRead | regapi::kKeyWow64_32Key);
  registry.SetRootKey(machine);
  EXPECT_TRUE(registry.OpenKeyReadOnly("SOFTWARE\\Old"));
  EXPECT_EQ(Registry().Opens().back().path, "SOFTWARE\\Wow6432Node\\Old");
  registry.CloseKey();
  regapi::CloseKey(machine);
}

TEST_F(RegistryTest, TheKeyOwnerClosesWhatItHoldsOnEveryPathOnce) {
  Registry().Key("Top\\Sub");
  const auto open = [](regapi::Key* key) {
    return regapi::OpenKeyW(regapi::LocalMachine(), u"Top", 0, regapi::kKeyRead, key);
  };
  regapi::UniqueKey first;
  EXPECT_FALSE(first);
  ASSERT_EQ(open(first.put()), regapi::kSuccess);
  EXPECT_TRUE(first);
  ASSERT_EQ(open(first.put()), regapi::kSuccess);  // put() closed the first handle
  EXPECT_EQ(Registry().OpenHandleCount(), 1);
  regapi::UniqueKey second(std::move(first));
  EXPECT_FALSE(first);
  first = std::move(second);
  EXPECT_EQ(Registry().OpenHandleCount(), 1);
  const regapi::Key raw = first.release();
  EXPECT_FALSE(first);
  EXPECT_EQ(Registry().OpenHandleCount(), 1);  // released, not closed
  first.reset(raw);
  first.reset();
  EXPECT_EQ(Registry().OpenHandleCount(), 0);
  // A failed open leaves the owner empty; a root is held without being closed.
  EXPECT_EQ(regapi::OpenKeyW(regapi::LocalMachine(), u"Nope", 0, regapi::kKeyRead, first.put()),
            regapi::kFileNotFound);
  EXPECT_FALSE(first);
  first.reset(regapi::LocalMachine());
  EXPECT_EQ(first.get(), regapi::LocalMachine());
}

TEST_F(RegistryTest, WideOpensKeepTheStandInsBooksViewsAndRefusals) {
  Registry().Key("SOFTWARE").WideKey("Wow6432Node\\dotnet ☕").DenyOpen();
  Registry().Key("SOFTWARE").WideKey("dotnet ☕\\中文");
  Registry().Machine("Far").WideKey("SOFTWARE\\Wow6432Node\\遠い");
  struct {
    const char16_t* path;
    std::uint32_t view;
    regapi::Status status;
    const char* logged;  // in UTF-8
  } const cases[] = {
      {u"software\\DOTNET ☕\\中文", 0, regapi::kSuccess, "software\\DOTNET ☕\\中文"},
      {u"SOFTWARE\\dotnet ☕", regapi::kKeyWow64_32Key, regapi::kAccessDenied,
       "SOFTWARE\\Wow6432Node\\dotnet ☕"},
      {u"SOFTWARE\\dotnet ?", 0, regapi::kFileNotFound, "SOFTWARE\\dotnet ?"},
  };
  for (const auto& c : cases) {
    regapi::UniqueKey key;
    EXPECT_EQ(
        regapi::OpenKeyW(regapi::LocalMachine(), c.path, 0, regapi::kKeyRead | c.view, key.put()),
        c.status)
        << c.logged;
    EXPECT_EQ(Registry().Opens().back().path, c.logged);
    EXPECT_EQ(Registry().OpenHandleCount(), c.status == regapi::kSuccess ? 1 : 0) << c.logged;
  }
  // The ANSI calls cannot open a wide name by its '?' form, and the accessor does not list it.
  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  ASSERT_TRUE(registry.OpenKeyReadOnly("SOFTWARE"));
  TStringList names;
  registry.GetKeyNames(names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "Wow6432Node");
  EXPECT_FALSE(registry.KeyExists("dotnet ?"));
  registry.CloseKey();

  regapi::UniqueKey machine;
  ASSERT_EQ(regapi::ConnectRegistry("Far", regapi::LocalMachine(), machine.put()),
            regapi::kSuccess);
  regapi::UniqueKey far;
  EXPECT_EQ(regapi::OpenKeyW(machine.get(), u"SOFTWARE\\遠い", 0,
                             regapi::kKeyRead | regapi::kKeyWow64_32Key, far.put()),
            regapi::kSuccess);
  EXPECT_EQ(Registry().Opens().back().path, "SOFTWARE\\Wow6432Node\\遠い");
  EXPECT_EQ(Registry().OpenHandleCount(), 2);
}

TEST_F(RegistryTest, WideBuildersRefuseTextThatIsNotUtf8) {
  EXPECT_THROW(Registry().Key("Top").WideKey("bad\xff"), std::invalid_argument);
  EXPECT_THROW(Registry().Key("Top").WideString("v", "bad\xc0\x80"), std::invalid_argument);
}

}  // namespace
