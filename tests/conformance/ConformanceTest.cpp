// The registry cases that the in-memory stand-in must answer as advapi32 does. The same table
// runs natively against the stand-in and under Wine against the real registry; where they
// disagree, the real one is right.
#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

#include "platform/registry/KeyOwner.h"
#include "platform/registry/Registry.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Text.h"
#include "tests/conformance/Fixture.h"

using namespace std::string_literals;

// UTF-16 and UTF-16LE bytes from the UTF-8 a case is written in.
std::u16string U16(const std::string& utf8) {
  return text::Utf8ToUtf16(utf8).value();
}
std::string Le(const std::string& utf8) {
  std::string bytes;
  for (const char16_t unit : U16(utf8)) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

namespace {

class Conformance : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_ = MakeFixture();
    fixture_->Clear();
    fixture_->Key("");
  }
  void TearDown() override {
    CloseAll();
    if (fixture_->OpenHandles() >= 0) {
      EXPECT_EQ(fixture_->OpenHandles(), 0);
    }
    fixture_->Clear();
  }

  static std::string Scratch(const std::string& path = "") {
    return path.empty() ? RegistryFixture::kScratch
                        : std::string(RegistryFixture::kScratch) + "\\" + path;
  }

  // A raw handle on a scratch key, closed at the end of the test.
  regapi::Key Open(const std::string& path = "") {
    regapi::Key key = nullptr;
    EXPECT_EQ(
        regapi::OpenKey(regapi::LocalMachine(), Scratch(path).c_str(), 0, regapi::kKeyRead, &key),
        regapi::kSuccess)
        << path;
    handles_.push_back(key);
    return key;
  }
  void CloseAll() {
    for (regapi::Key key : handles_)
      regapi::CloseKey(key);
    handles_.clear();
  }

  // The scratch key's sub-key names as TRegistry lists them.
  static std::vector<std::string> ListedByTheAccessor(const std::string& path) {
    TRegistry registry(regapi::kKeyRead);
    registry.SetRootKey(regapi::LocalMachine());
    EXPECT_TRUE(registry.OpenKeyReadOnly(Scratch(path))) << path;
    TStringList names;
    registry.GetKeyNames(names);
    std::vector<std::string> listed;
    for (int i = 0; i < names.Count(); ++i)
      listed.push_back(names[i]);
    return listed;
  }

  std::unique_ptr<RegistryFixture> fixture_;
  std::vector<regapi::Key> handles_;

 public:
  ~Conformance() override { CloseAll(); }
};

// What reading one stored value gives, through the seam and through the accessor.
struct ValueCase {
  const char* label;
  const char* name;  // read by this name; the fixture stores it under storedName
  const char* storedName;
  bool stored;
  std::uint32_t type;
  std::string bytes;
  // Expected:
  regapi::Status probeStatus;  // RegQueryValueExA with no buffer
  std::uint32_t probeSize;
  std::string text;  // ReadString, or its error message when textRaises
  bool textRaises;
  std::string integer;  // ReadInteger as decimal, or its error message when integerRaises
  bool integerRaises;
};

const std::string k5000 = std::string(5000, 'x');

const ValueCase kValueCases[] = {
    {"missing value", "Nope", "Other", true, regapi::kRegSz, "a\0"s, regapi::kFileNotFound, 0, "",
     false, "Failed to get data for value \"Nope\"", true},
    {"absent default value", "", "Other", true, regapi::kRegSz, "a\0"s, regapi::kFileNotFound, 0,
     "", false, "Failed to get data for value \"\"", true},
    {"empty default value", "", "", true, regapi::kRegSz, "\0"s, regapi::kSuccess, 1, "", false,
     "Invalid registry data type: \"\"", true},
    {"zero-byte REG_SZ", "Version", "Version", true, regapi::kRegSz, "", regapi::kSuccess, 0, "",
     false, "Invalid registry data type: \"Version\"", true},
    // Holding no data, a value of any type reads as empty text; only a number's read minds.
    {"zero-byte REG_BINARY default value", "", "", true, regapi::kRegBinary, "", regapi::kSuccess,
     0, "", false, "Invalid registry data type: \"\"", true},
    {"zero-byte REG_DWORD", "Version", "Version", true, regapi::kRegDword, "", regapi::kSuccess, 0,
     "", false, "Failed to get data for value \"Version\"", true},
    {"zero-byte REG_NONE", "Version", "Version", true, regapi::kRegNone, "", regapi::kSuccess, 0,
     "", false, "Invalid registry data type: \"Version\"", true},
    {"zero-byte REG_MULTI_SZ", "Version", "Version", true, regapi::kRegMultiSz, "",
     regapi::kSuccess, 0, "", false, "Invalid registry data type: \"Version\"", true},
    {"REG_SZ with its NUL", "Version", "Version", true, regapi::kRegSz, "2.0.50727\0"s,
     regapi::kSuccess, 10, "2.0.50727", false, "Failed to get data for value \"Version\"", true},
    // RegSetValueExA adds the missing NUL (the byte after the count is one) and counts it.
    {"REG_SZ without a NUL", "Version", "Version", true, regapi::kRegSz, "2.0.50727",
     regapi::kSuccess, 10, "2.0.50727", false, "Failed to get data for value \"Version\"", true},
    {"one-byte REG_SZ without a NUL", "Version", "Version", true, regapi::kRegSz, "a",
     regapi::kSuccess, 2, "a", false, "Invalid registry data type: \"Version\"", true},
    {"bytes of 0x80 and above", "Version", "Version", true, regapi::kRegSz,
     "caf\xe9\x80\x81\x9d\xff\0"s, regapi::kSuccess, 9, "caf\xe9\x80\x81\x9d\xff", false,
     "Failed to get data for value \"Version\"", true},
    {"REG_SZ with an embedded NUL", "Version", "Version", true, regapi::kRegSz, "ab\0cd\0"s,
     regapi::kSuccess, 6, "ab\0cd"s, false, "Failed to get data for value \"Version\"", true},
    {"long REG_SZ", "Version", "Version", true, regapi::kRegSz, k5000 + "\0"s, regapi::kSuccess,
     5001, k5000, false, "Failed to get data for value \"Version\"", true},
    {"REG_EXPAND_SZ is not expanded", "Version", "Version", true, regapi::kRegExpandSz,
     "%SystemRoot%\\x\0"s, regapi::kSuccess, 15, "%SystemRoot%\\x", false,
     "Failed to get data for value \"Version\"", true},
    {"value names ignore case", "VERSION", "version", true, regapi::kRegSz, "1.1\0"s,
     regapi::kSuccess, 4, "1.1", false, "Invalid registry data type: \"VERSION\"", true},
    {"REG_DWORD", "SP", "SP", true, regapi::kRegDword, "\x02\0\0\0"s, regapi::kSuccess, 4,
     "Invalid registry data type: \"SP\"", true, "2", false},
    {"REG_DWORD of all ones is -1", "SP", "SP", true, regapi::kRegDword, "\xff\xff\xff\xff"s,
     regapi::kSuccess, 4, "Invalid registry data type: \"SP\"", true, "-1", false},
    {"REG_DWORD stored with 2 bytes", "SP", "SP", true, regapi::kRegDword, "\x02\0"s,
     regapi::kSuccess, 2, "Invalid registry data type: \"SP\"", true,
     "Failed to get data for value \"SP\"", true},
    {"REG_DWORD stored with 8 bytes", "SP", "SP", true, regapi::kRegDword, "\x02\0\0\0\0\0\0\0"s,
     regapi::kSuccess, 8, "Invalid registry data type: \"SP\"", true,
     "Failed to get data for value \"SP\"", true},
    {"a number stored as text", "SP", "SP", true, regapi::kRegSz, "1\0"s, regapi::kSuccess, 2, "1",
     false, "Invalid registry data type: \"SP\"", true},
    {"a long text where a number is read", "SP", "SP", true, regapi::kRegSz, "12345\0"s,
     regapi::kSuccess, 6, "12345", false, "Failed to get data for value \"SP\"", true},
    {"REG_BINARY", "SP", "SP", true, regapi::kRegBinary, "\x01\0\0\0"s, regapi::kSuccess, 4,
     "Invalid registry data type: \"SP\"", true, "Invalid registry data type: \"SP\"", true},
    {"REG_QWORD", "SP", "SP", true, regapi::kRegQword, "\x01\0\0\0\0\0\0\0"s, regapi::kSuccess, 8,
     "Invalid registry data type: \"SP\"", true, "Failed to get data for value \"SP\"", true},
};

// Texts longer than four bytes do not fit the integer read's buffer: that read fails before
// the type is looked at.
void PrintTo(const ValueCase& c, std::ostream* out) {
  *out << c.label;
}

class ValueConformance : public Conformance, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueConformance, ReadsAsAdvapi32Does) {
  const ValueCase& c = GetParam();
  fixture_->Value("k", c.storedName, c.type, c.bytes);

  regapi::Key key = Open("k");
  std::uint32_t type = 0;
  std::uint32_t size = 0xDEAD;
  EXPECT_EQ(regapi::QueryValue(key, c.name, &type, nullptr, &size), c.probeStatus);
  if (c.probeStatus == regapi::kSuccess) {
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.probeSize);
    if (c.probeSize > 1) {
      // A buffer one byte short is refused with the size it would take.
      std::vector<std::uint8_t> small(c.probeSize - 1);
      std::uint32_t smallSize = c.probeSize - 1;
      EXPECT_EQ(regapi::QueryValue(key, c.name, &type, small.data(), &smallSize),
                regapi::kMoreData);
      EXPECT_EQ(smallSize, c.probeSize);
    }
  }
  CloseAll();

  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  ASSERT_TRUE(registry.OpenKeyReadOnly(Scratch("k")));
  EXPECT_EQ(registry.ValueExists(c.name), c.probeStatus == regapi::kSuccess);
  try {
    EXPECT_EQ(registry.ReadString(c.name), c.text);
    EXPECT_FALSE(c.textRaises);
  } catch (const ERegistryException& e) {
    EXPECT_TRUE(c.textRaises);
    EXPECT_EQ(e.Message(), c.text);
  }
  try {
    EXPECT_EQ(std::to_string(registry.ReadInteger(c.name)), c.integer);
    EXPECT_FALSE(c.integerRaises);
  } catch (const ERegistryException& e) {
    EXPECT_TRUE(c.integerRaises);
    EXPECT_EQ(e.Message(), c.integer);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, ValueConformance, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Opens path from base in a view and closes it again: the status is all a case asks for.
regapi::Status OpenStatus(regapi::Key base, const std::string& path, std::uint32_t view) {
  regapi::Key key = nullptr;
  const regapi::Status status =
      regapi::OpenKey(base, path.c_str(), 0, regapi::kKeyRead | view, &key);
  if (key != nullptr)
    regapi::CloseKey(key);
  return status;
}

// RegQueryInfoKeyA's sub-key count and longest sub-key name.
std::pair<std::uint32_t, std::uint32_t> CountAndLongest(regapi::Key key) {
  std::uint32_t count = 0;
  std::uint32_t longest = 0;
  EXPECT_EQ(regapi::QueryInfoKey(key, &count, &longest), regapi::kSuccess);
  return {count, longest};
}

std::vector<std::string> Enumerate(regapi::Key key) {
  const std::uint32_t count = CountAndLongest(key).first;
  std::vector<std::string> names;
  for (std::uint32_t i = 0;; ++i) {
    char buffer[regapi::kMaxKeyNameChars + 1];
    std::uint32_t length = sizeof buffer;
    const regapi::Status status = regapi::EnumKey(key, i, buffer, &length);
    if (status == regapi::kNoMoreItems)
      break;
    EXPECT_EQ(status, regapi::kSuccess);
    if (status != regapi::kSuccess)
      break;
    names.emplace_back(buffer, length);
  }
  EXPECT_EQ(names.size(), count);
  return names;
}

TEST_F(Conformance, SubKeysAreListedInCaseInsensitiveOrderWithTheirOwnCase) {
  for (const char* name : {"v4.0", "CDF", "_x", "v2.0.50727", "V10", "a", "v3.5", "Zeta", "1"}) {
    fixture_->Key("list\\"s + name);
  }
  // Lower-case order: "_" (0x5F) sorts before the letters, as Wine lists it.
  EXPECT_EQ(Enumerate(Open("list")),
            (std::vector<std::string>{"1", "_x", "a", "CDF", "V10", "v2.0.50727", "v3.5", "v4.0",
                                      "Zeta"}));
}

TEST_F(Conformance, InfoGivesCountAndLongestNameAndEnumRefusesASmallBuffer) {
  const std::string longName = std::string(254, 'n') + "z";  // 255 characters, the limit
  fixture_->Key("names\\short");
  fixture_->Key("names\\" + longName);
  regapi::Key key = Open("names");
  EXPECT_EQ(CountAndLongest(key), (std::pair<std::uint32_t, std::uint32_t>{2, 255}));

  char buffer[256];
  std::uint32_t length = 255;  // no room for the NUL
  EXPECT_EQ(regapi::EnumKey(key, 0, buffer, &length), regapi::kMoreData);
  length = 256;
  ASSERT_EQ(regapi::EnumKey(key, 0, buffer, &length), regapi::kSuccess);
  EXPECT_EQ(std::string(buffer, length), longName);
  EXPECT_EQ(buffer[255], '\0');
  length = 256;
  EXPECT_EQ(regapi::EnumKey(key, 2, buffer, &length), regapi::kNoMoreItems);

  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  ASSERT_TRUE(registry.OpenKeyReadOnly(Scratch("names")));
  TStringList names;
  registry.GetKeyNames(names);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], longName);
  EXPECT_EQ(names[1], "short");
  EXPECT_TRUE(registry.OpenKeyReadOnly(longName));
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

// Under Wine this runs only when Wine was started in a Japanese locale (the double-byte run of
// the conformance table); natively the stand-in is switched to its code-page 932 model.
TEST_F(Conformance, DoubleByteNamesAreCountedInCharactersAndListedInBytes) {
  if (!fixture_->UseDoubleByteCodePage())
    GTEST_SKIP() << "the ANSI code page is not double-byte";
  const std::string kana = "\x82\xa0";                  // one character, two bytes
  const std::string v2 = "v2.0" + Repeated(kana, 126);  // 130 characters, 256 bytes
  const std::string v3 = "v3.0" + Repeated(kana, 251);  // 255 characters, 506 bytes
  for (const std::string& name : {"v1.0"s, v2, v3, "v9.0"s})
    fixture_->Key("dbcs\\" + name);
  regapi::Key key = Open("dbcs");
  // The longest name in characters, as many as a single-byte name of the limit has.
  EXPECT_EQ(CountAndLongest(key), (std::pair<std::uint32_t, std::uint32_t>{4, 255}));
  char buffer[1024];
  std::uint32_t length = 256;  // room for 255 bytes and the NUL: not for v2's 256 bytes
  EXPECT_EQ(regapi::EnumKey(key, 1, buffer, &length), regapi::kMoreData);
  length = 257;
  ASSERT_EQ(regapi::EnumKey(key, 1, buffer, &length), regapi::kSuccess);
  EXPECT_EQ(std::string(buffer, length), v2);
  length = sizeof buffer;
  ASSERT_EQ(regapi::EnumKey(key, 2, buffer, &length), regapi::kSuccess);
  EXPECT_EQ(length, 506u);
  // The path limit counts characters too: v3 from the root is 289 characters, from its
  // parent 255.
  EXPECT_EQ(OpenStatus(regapi::LocalMachine(), Scratch("dbcs\\" + v3), 0), regapi::kMoreData);

  EXPECT_EQ(OpenStatus(key, v3, 0), regapi::kSuccess);

  EXPECT_EQ(ListedByTheAccessor("dbcs"), (std::vector<std::string>{"v1.0", v2, v3, "v9.0"}));
}

TEST_F(Conformance, ANameWithANulInsideIsListedWholeByTheCallButLeftOutByTheAccessor) {
  const std::string hidden = "v1.0\0hidden"s;
  for (const std::string& name : {"v1.0"s, hidden, "v2.0"s})
    fixture_->Key("nul\\" + name);
  regapi::Key key = Open("nul");
  // The call gives all eleven bytes; as a C string the name is another key's.
  EXPECT_EQ(Enumerate(key), (std::vector<std::string>{"v1.0", hidden, "v2.0"}));
  EXPECT_EQ(CountAndLongest(key), (std::pair<std::uint32_t, std::uint32_t>{3, 11}));

  EXPECT_EQ(ListedByTheAccessor("nul"), (std::vector<std::string>{"v1.0", "v2.0"}));
}

TEST_F(Conformance, OpeningFollowsThePathRules) {
  fixture_->Key("a\\Sub\\Deep");
  regapi::Key base = Open("a");
  struct {
    const char* path;
    regapi::Status status;
  } const cases[] = {
      {"Sub", regapi::kSuccess},          {"SUB", regapi::kSuccess},  // names ignore case
      {"Sub\\", regapi::kSuccess},        // a trailing backslash names the same key
      {"\\Sub", regapi::kBadPathname},    // a leading one is no path from the root
      {"Sub\\\\Deep", regapi::kSuccess},  // a doubled backslash separates like one
      {"Missing", regapi::kFileNotFound}, {"Sub\\Missing", regapi::kFileNotFound},
  };
  for (const auto& c : cases) {
    regapi::UniqueKey key;
    EXPECT_EQ(regapi::OpenKey(base, c.path, 0, regapi::kKeyRead, key.put()), c.status) << c.path;
    EXPECT_EQ(regapi::OpenKeyW(base, U16(c.path).c_str(), 0, regapi::kKeyRead, key.put()), c.status)
        << c.path;
  }
  regapi::Key key = nullptr;
  EXPECT_NE(regapi::OpenKey(base, std::string(256, 'n').c_str(), 0, regapi::kKeyRead, &key),
            regapi::kSuccess);
}

TEST_F(Conformance, AWholePathLongerThanMaxPathIsRefusedEvenWhenTheKeyExists) {
  // The setup key's path (43 characters) and a long version name: 43 + 217 fits in 260.
  const std::string prefix = Scratch("p") + "\\";
  const std::string fits(260 - prefix.size(), 'f');
  const std::string over(261 - prefix.size(), 'o');
  fixture_->Key("p\\" + fits);
  fixture_->Key("p\\" + over);
  for (const auto& [name, status] :
       {std::pair{fits, regapi::kSuccess}, std::pair{over, regapi::kMoreData}}) {
    regapi::Key key = nullptr;
    EXPECT_EQ(
        regapi::OpenKey(regapi::LocalMachine(), (prefix + name).c_str(), 0, regapi::kKeyRead, &key),
        status)
        << name.size();
    if (key != nullptr)
      regapi::CloseKey(key);
  }
  // Opened from its parent, the same key is within reach.
  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  ASSERT_TRUE(registry.OpenKeyReadOnly(Scratch("p")));
  EXPECT_TRUE(registry.OpenKeyReadOnly(over));
}

TEST_F(Conformance, TheAccessorDropsOneLeadingBackslashAndResolvesRelativePaths) {
  fixture_->Key("a\\Client");
  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  EXPECT_TRUE(registry.OpenKeyReadOnly("\\" + Scratch("a") + "\\"));
  EXPECT_TRUE(registry.KeyExists("Client"));
  EXPECT_FALSE(registry.KeyExists("Server"));
  regapi::Key before = registry.CurrentKey();
  EXPECT_FALSE(registry.OpenKeyReadOnly("Server"));
  EXPECT_EQ(registry.CurrentKey(), before);  // a failed open changes nothing
  EXPECT_TRUE(registry.OpenKeyReadOnly("Client"));
  EXPECT_NE(registry.CurrentKey(), before);
  EXPECT_TRUE(registry.OpenKeyReadOnly("\\" + Scratch("a")));  // from the root again
  registry.CloseKey();
  EXPECT_EQ(registry.CurrentKey(), nullptr);
  registry.CloseKey();  // closing with no current key does nothing
}

TEST_F(Conformance, The32BitViewOfSoftwareIsItsWow6432NodeKey) {
  fixture_->Key32("only32\\Sub");
  fixture_->Key("only64");
  const regapi::Key hklm = regapi::LocalMachine();
  constexpr std::uint32_t k32 = regapi::kKeyWow64_32Key;
  constexpr std::uint32_t k64 = regapi::kKeyWow64_64Key;
  struct {
    const char* path;
    std::uint32_t view;
    regapi::Status status;
  } const cases[] = {
      {"SOFTWARE\\VerdalynConformance\\only32", k32, regapi::kSuccess},
      {"SOFTWARE\\VerdalynConformance\\only32", k64, regapi::kFileNotFound},
      {"SOFTWARE\\VerdalynConformance\\only32", 0, regapi::kFileNotFound},  // 0 is native
      {"software\\VerdalynConformance\\only32", k32, regapi::kSuccess},
      {"SOFTWARE\\Wow6432Node\\VerdalynConformance\\only32", 0, regapi::kSuccess},
      {"SOFTWARE\\Wow6432Node\\VerdalynConformance\\only32", k32, regapi::kSuccess},  // not twice
      {"SOFTWARE\\VerdalynConformance\\only64", k32, regapi::kFileNotFound},
      {"SOFTWARE\\VerdalynConformance\\only64", k64, regapi::kSuccess},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenStatus(hklm, c.path, c.view), c.status) << c.path << " " << c.view;
    regapi::UniqueKey wide;
    EXPECT_EQ(regapi::OpenKeyW(hklm, U16(c.path).c_str(), 0, regapi::kKeyRead | c.view, wide.put()),
              c.status)
        << c.path << " " << c.view;
  }

  // A key opened in the 32-bit view is a key of that view: what is opened relative to it stays
  // there whatever the later flag says.
  regapi::Key software32 = nullptr;
  ASSERT_EQ(regapi::OpenKey(hklm, "SOFTWARE", 0, regapi::kKeyRead | k32, &software32),
            regapi::kSuccess);
  handles_.push_back(software32);
  EXPECT_EQ(OpenStatus(software32, "VerdalynConformance\\only32\\Sub", 0), regapi::kSuccess);
  EXPECT_EQ(OpenStatus(software32, "VerdalynConformance\\only32\\Sub", k64), regapi::kSuccess);
  EXPECT_EQ(OpenStatus(software32, "Wow6432Node", 0), regapi::kFileNotFound);
  // The flag acts where a path passes through SOFTWARE, not from a key already below it.
  regapi::Key software64 = nullptr;
  ASSERT_EQ(regapi::OpenKey(hklm, "SOFTWARE", 0, regapi::kKeyRead, &software64), regapi::kSuccess);
  handles_.push_back(software64);
  EXPECT_EQ(OpenStatus(software64, "VerdalynConformance\\only32", k32), regapi::kFileNotFound);

  // The accessor opens in the view its access names.
  TRegistry registry(regapi::kKeyRead | k32);
  registry.SetRootKey(hklm);
  ASSERT_TRUE(registry.OpenKeyReadOnly(Scratch()));
  EXPECT_TRUE(registry.KeyExists("only32\\Sub"));
  EXPECT_FALSE(registry.KeyExists("only64"));
  TStringList names;
  registry.GetKeyNames(names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "only32");
}

TEST_F(Conformance, ValuesAreListedInCaseInsensitiveOrderWithTheirTypesAndSizes) {
  // Written out of order: Windows lists values as they were written, Wine sorted; the
  // program's rules must not depend on either.
  fixture_->Value("v", "zeta", regapi::kRegSz, "abc\0"s);
  fixture_->Value("v", "Alpha", regapi::kRegSz, "x.y\0"s);
  fixture_->Value("v", "_u", regapi::kRegDword, "\x01\0\0\0"s);
  fixture_->Value("v", "", regapi::kRegBinary, "");
  fixture_->Value("v", "beta", regapi::kRegBinary, "12345");
  regapi::Key key = Open("v");
  struct Listed {
    std::string name;
    std::uint32_t type;
    std::uint32_t sizeBytes;
    bool operator==(const Listed&) const = default;
  };
  std::vector<Listed> listed;
  for (std::uint32_t i = 0;; ++i) {
    char name[64];
    std::uint32_t nameLen = sizeof name;
    std::uint32_t type = 0;
    std::uint8_t data[64];
    std::uint32_t size = sizeof data;
    const regapi::Status status = regapi::EnumValue(key, i, name, &nameLen, &type, data, &size);
    if (status == regapi::kNoMoreItems)
      break;
    ASSERT_EQ(status, regapi::kSuccess) << i;
    EXPECT_EQ(name[nameLen], '\0');
    listed.push_back({std::string(name, nameLen), type, size});
  }
  EXPECT_EQ(listed, (std::vector<Listed>{{"", regapi::kRegBinary, 0},
                                         {"_u", regapi::kRegDword, 4},
                                         {"Alpha", regapi::kRegSz, 4},
                                         {"beta", regapi::kRegBinary, 5},
                                         {"zeta", regapi::kRegSz, 4}}));

  // Index 2 is "Alpha", holding 4 bytes.
  char name[64];
  std::uint8_t data[64];
  std::uint32_t type = 0;
  std::uint32_t nameLen = 5;  // no room for the NUL: refused, cut, its length not told
  std::uint32_t size = sizeof data;
  EXPECT_EQ(regapi::EnumValue(key, 2, name, &nameLen, &type, data, &size), regapi::kMoreData);
  EXPECT_EQ(nameLen, 5u);
  EXPECT_EQ(std::string(name), "Alph");
  EXPECT_EQ(type, regapi::kRegSz);
  EXPECT_EQ(size, 4u);
  nameLen = 6;
  EXPECT_EQ(regapi::EnumValue(key, 2, name, &nameLen, nullptr, nullptr, nullptr), regapi::kSuccess);
  EXPECT_EQ(nameLen, 5u);
  // Data that does not fit: refused with the size it takes, and the name is not written.
  nameLen = sizeof name;
  size = 3;
  name[0] = '?';
  EXPECT_EQ(regapi::EnumValue(key, 2, name, &nameLen, &type, data, &size), regapi::kMoreData);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(nameLen, sizeof name);
  EXPECT_EQ(name[0], '?');
  // The size alone, without a buffer; a buffer without a size is a caller's error.
  nameLen = sizeof name;
  size = 0;
  EXPECT_EQ(regapi::EnumValue(key, 3, name, &nameLen, &type, nullptr, &size), regapi::kSuccess);
  EXPECT_EQ(size, 5u);
  nameLen = sizeof name;
  EXPECT_EQ(regapi::EnumValue(key, 3, name, &nameLen, &type, data, nullptr),
            regapi::kInvalidParameter);
  nameLen = sizeof name;
  EXPECT_EQ(regapi::EnumValue(key, 5, name, &nameLen, &type, data, &size), regapi::kNoMoreItems);
}

TEST_F(Conformance, ConnectingToThisMachineByNoNameOrByItsOwnNameReachesItsRegistry) {
  fixture_->Key("connected");
  const std::string own = fixture_->ComputerName();
  const std::string lower = text::AsciiLower(own);
  const std::string unc = "\\\\" + own;
  for (const char* name :
       {static_cast<const char*>(nullptr), "", own.c_str(), lower.c_str(), unc.c_str()}) {
    const std::string label = name == nullptr ? "(null)" : name;
    regapi::Key machine = nullptr;
    ASSERT_EQ(regapi::ConnectRegistry(name, regapi::LocalMachine(), &machine), regapi::kSuccess)
        << label;
    EXPECT_EQ(OpenStatus(machine, Scratch("connected"), 0), regapi::kSuccess) << label;
    EXPECT_EQ(regapi::CloseKey(machine), regapi::kSuccess) << label;
  }
  regapi::Key machine = nullptr;
  EXPECT_EQ(regapi::ConnectRegistry("VERDALYN-NO-SUCH-HOST", regapi::LocalMachine(), &machine),
            regapi::kBadNetPath);
  EXPECT_EQ(machine, nullptr);
}

TEST_F(Conformance, AKeyThatCannotBeOpenedOrAHandleThatIsNotOne) {
  regapi::Key key = nullptr;
  EXPECT_EQ(
      regapi::OpenKey(regapi::LocalMachine(), Scratch("absent").c_str(), 0, regapi::kKeyRead, &key),
      regapi::kFileNotFound);
  EXPECT_EQ(key, nullptr);
  TRegistry registry(regapi::kKeyRead);
  registry.SetRootKey(regapi::LocalMachine());
  EXPECT_FALSE(registry.OpenKeyReadOnly(Scratch("absent")));
  EXPECT_EQ(registry.CurrentKey(), nullptr);
  // Listing a key that is not there gives nothing rather than failing.
  TStringList names;
  names.Add("stale");
  registry.GetKeyNames(names);
  EXPECT_EQ(names.Count(), 0);
}

// Names and texts outside the ANSI code page: whole through the wide calls, '?' through the ANSI
// ones (the default conversion; 1252 under Wine's usual locale and in the stand-in).
TEST_F(Conformance, WideNamesAndTextsAreWholeThroughTheWideCallsAndQuestionMarksThroughAnsi) {
  const std::string location = "C:\\dotnet ☕ 中文\\";
  fixture_->WideValue("wide\\x64☕", "InstallLocation", regapi::kRegSz, Le(location) + "\0\0"s);
  fixture_->WideValue("wide\\x64☕", "Path☕", regapi::kRegDword, "\x07\0\0\0"s);
  fixture_->WideKey("wide\\e😀😀");  // outside the BMP: two UTF-16 units a character
  fixture_->WideKey("wide\\中文");

  regapi::UniqueKey wide;
  ASSERT_EQ(regapi::OpenKeyW(regapi::LocalMachine(), U16(Scratch("wide")).c_str(), 0,
                             regapi::kKeyRead, wide.put()),
            regapi::kSuccess);
  std::uint32_t subKeys = 0, longestKey = 0, values = 9, longestValue = 9;
  ASSERT_EQ(regapi::QueryInfoKeyW(wide.get(), &subKeys, &longestKey, &values, &longestValue),
            regapi::kSuccess);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(longestKey, 5u);  // "e😀😀" in units
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(longestValue, 0u);
  std::vector<std::u16string> listed;
  for (std::uint32_t i = 0;; ++i) {
    char16_t name[regapi::kMaxKeyNameChars + 1];
    std::uint32_t lengthChars = regapi::kMaxKeyNameChars + 1;
    const regapi::Status status = regapi::EnumKeyW(wide.get(), i, name, &lengthChars);
    if (status != regapi::kSuccess) {
      EXPECT_EQ(status, regapi::kNoMoreItems);
      break;
    }
    EXPECT_EQ(name[lengthChars], u'\0');
    listed.emplace_back(name, lengthChars);
  }
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"e😀😀", u"x64☕", u"中文"}));

  regapi::UniqueKey x64;
  ASSERT_EQ(regapi::OpenKeyW(wide.get(), u"X64☕", 0, regapi::kKeyRead, x64.put()),
            regapi::kSuccess);
  std::uint8_t data[128];
  std::uint32_t type = 0;
  std::uint32_t sizeBytes = sizeof data;
  ASSERT_EQ(regapi::QueryValueW(x64.get(), u"installlocation", &type, data, &sizeBytes),
            regapi::kSuccess);
  EXPECT_EQ(type, regapi::kRegSz);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), sizeBytes), Le(location) + "\0\0"s);
  ASSERT_EQ(regapi::QueryInfoKeyW(x64.get(), nullptr, nullptr, &values, &longestValue),
            regapi::kSuccess);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(longestValue, 15u);  // "InstallLocation"
  char16_t valueName[32];
  std::uint32_t valueNameChars = 32;
  sizeBytes = sizeof data;
  ASSERT_EQ(regapi::EnumValueW(x64.get(), 1, valueName, &valueNameChars, &type, data, &sizeBytes),
            regapi::kSuccess);
  EXPECT_EQ(std::u16string(valueName, valueNameChars), u"Path☕");
  EXPECT_EQ(type, regapi::kRegDword);
  EXPECT_EQ(sizeBytes, 4u);
  EXPECT_EQ(data[0], 7);

  // What the ANSI calls make of the same keys depends on the code page; Wine's usual is 1252.
  if (fixture_->AnsiCodePage() != 1252)
    return;
  regapi::Key ansi = Open("wide");
  // Each UTF-16 unit that 1252 lacks is one '?', so a surrogate pair is two.
  EXPECT_EQ(Enumerate(ansi), (std::vector<std::string>{"e????", "x64?", "??"}));
  EXPECT_EQ(CountAndLongest(ansi), (std::pair<std::uint32_t, std::uint32_t>{3, 5}));
  // The '?' form is another name: the ANSI calls list the key but cannot open it, and the
  // accessor leaves such names out.
  EXPECT_EQ(OpenStatus(ansi, "x64?", 0), regapi::kFileNotFound);
  EXPECT_EQ(ListedByTheAccessor("wide"), (std::vector<std::string>{}));
  sizeBytes = sizeof data;
  ASSERT_EQ(regapi::QueryValue(x64.get(), "InstallLocation", &type, data, &sizeBytes),
            regapi::kSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), sizeBytes), "C:\\dotnet ? ??\\\0"s);
  char ansiName[32];
  std::uint32_t ansiNameChars = sizeof ansiName;
  ASSERT_EQ(regapi::EnumValue(x64.get(), 1, ansiName, &ansiNameChars, nullptr, nullptr, nullptr),
            regapi::kSuccess);
  EXPECT_EQ(std::string(ansiName, ansiNameChars), "Path?");
  EXPECT_EQ(regapi::QueryValue(x64.get(), "Path?", nullptr, nullptr, nullptr),
            regapi::kFileNotFound);
}

// A character the ANSI code page lacks but has a near letter for: RegEnumKeyExA lists the name
// with that letter (the best fit), and that form opens the key it spells, another one, when
// there is one. A '?' form is the same. The accessor lists neither such name, and the real key
// of that spelling once.
TEST_F(Conformance, ABestFitOrQuestionMarkFormIsAnotherKeysNameAndTheAccessorLeavesItOut) {
  fixture_->WideKey("fit\\v6ā");
  fixture_->WideKey("fit\\v7ł");
  fixture_->WideKey("fit\\v8ａ");
  fixture_->WideKey("fit\\w☕");
  fixture_->Value("fit\\v6a", "Version", regapi::kRegSz, "6.a\0"s);
  fixture_->Key("fit\\w?");
  regapi::UniqueKey wide;
  ASSERT_EQ(regapi::OpenKeyW(regapi::LocalMachine(), U16(Scratch("fit")).c_str(), 0,
                             regapi::kKeyRead, wide.put()),
            regapi::kSuccess);
  char16_t name[regapi::kMaxKeyNameChars + 1];
  std::uint32_t lengthChars = regapi::kMaxKeyNameChars + 1;
  ASSERT_EQ(regapi::EnumKeyW(wide.get(), 1, name, &lengthChars), regapi::kSuccess);
  EXPECT_EQ(std::u16string(name, lengthChars), u"v6ā");

  if (fixture_->AnsiCodePage() != 1252)
    return;
  regapi::Key ansi = Open("fit");
  EXPECT_EQ(Enumerate(ansi), (std::vector<std::string>{"v6a", "v6a", "v7l", "v8a", "w?", "w?"}));
  // The best-fit form is the real v6a's name; v7l and v8a name no key.
  regapi::UniqueKey v6a;
  ASSERT_EQ(regapi::OpenKey(ansi, "v6a", 0, regapi::kKeyRead, v6a.put()), regapi::kSuccess);
  char text[16];
  std::uint32_t sizeBytes = sizeof text;
  ASSERT_EQ(regapi::QueryValue(v6a.get(), "Version", nullptr, reinterpret_cast<std::uint8_t*>(text),
                               &sizeBytes),
            regapi::kSuccess);
  EXPECT_EQ(std::string(text, sizeBytes), "6.a\0"s);
  EXPECT_EQ(OpenStatus(ansi, "v7l", 0), regapi::kFileNotFound);
  EXPECT_EQ(OpenStatus(ansi, "v8a", 0), regapi::kFileNotFound);

  EXPECT_EQ(ListedByTheAccessor("fit"), (std::vector<std::string>{"v6a", "w?"}));
}

// The wide calls' buffers count UTF-16 units for names and bytes for data, and refuse a small
// one as the ANSI calls do.
TEST_F(Conformance, WideCallsCountNamesInUnitsAndRefuseASmallBuffer) {
  fixture_->WideKey("units\\x64☕");
  fixture_->WideValue("units", "Path☕", regapi::kRegSz, Le("ab") + "\0\0"s);
  regapi::UniqueKey key;
  ASSERT_EQ(regapi::OpenKeyW(regapi::LocalMachine(), U16(Scratch("units")).c_str(), 0,
                             regapi::kKeyRead, key.put()),
            regapi::kSuccess);

  char16_t name[16] = u"";
  std::uint32_t lengthChars = 4;  // no room for the NUL
  EXPECT_EQ(regapi::EnumKeyW(key.get(), 0, name, &lengthChars), regapi::kMoreData);
  EXPECT_EQ(lengthChars, 4u);
  lengthChars = 5;
  ASSERT_EQ(regapi::EnumKeyW(key.get(), 0, name, &lengthChars), regapi::kSuccess);
  EXPECT_EQ(lengthChars, 4u);
  EXPECT_EQ(std::u16string(name), u"x64☕");
  lengthChars = 16;
  EXPECT_EQ(regapi::EnumKeyW(key.get(), 1, name, &lengthChars), regapi::kNoMoreItems);

  std::uint8_t data[16];
  std::uint32_t type = 0;
  std::uint32_t sizeBytes = sizeof data;
  // Unlike RegEnumValueA, the wide call looks at the name first: one without room for its NUL
  // is refused with the name's buffer and length left as they were, but the type and the data's
  // size told.
  lengthChars = 5;
  EXPECT_EQ(regapi::EnumValueW(key.get(), 0, name, &lengthChars, &type, data, &sizeBytes),
            regapi::kMoreData);
  EXPECT_EQ(lengthChars, 5u);
  EXPECT_EQ(std::u16string(name), u"x64☕");
  EXPECT_EQ(type, regapi::kRegSz);
  EXPECT_EQ(sizeBytes, 6u);
  sizeBytes = sizeof data;
  lengthChars = 6;
  ASSERT_EQ(regapi::EnumValueW(key.get(), 0, name, &lengthChars, &type, data, &sizeBytes),
            regapi::kSuccess);
  EXPECT_EQ(lengthChars, 5u);
  EXPECT_EQ(std::u16string(name), u"Path☕");
  EXPECT_EQ(type, regapi::kRegSz);
  EXPECT_EQ(sizeBytes, 6u);
  // Data that does not fit: refused with the size it takes in bytes, the name written.
  lengthChars = 16;
  sizeBytes = 5;
  name[0] = u'?';
  EXPECT_EQ(regapi::EnumValueW(key.get(), 0, name, &lengthChars, &type, data, &sizeBytes),
            regapi::kMoreData);
  EXPECT_EQ(sizeBytes, 6u);
  EXPECT_EQ(lengthChars, 5u);
  EXPECT_EQ(std::u16string(name), u"Path☕");
  sizeBytes = 5;
  EXPECT_EQ(regapi::QueryValueW(key.get(), u"PATH☕", &type, data, &sizeBytes), regapi::kMoreData);
  EXPECT_EQ(sizeBytes, 6u);
  sizeBytes = 0;
  EXPECT_EQ(regapi::QueryValueW(key.get(), u"Path☕", &type, nullptr, &sizeBytes), regapi::kSuccess);
  EXPECT_EQ(sizeBytes, 6u);
  EXPECT_EQ(regapi::QueryValueW(key.get(), u"Path☕", &type, data, nullptr),
            regapi::kInvalidParameter);
  EXPECT_EQ(regapi::QueryValueW(key.get(), u"Path", &type, nullptr, nullptr),
            regapi::kFileNotFound);
}

// One value written by one kind of call and read by both.
struct CrossCase {
  const char* label;
  bool wideWritten;  // RegSetValueExW with these bytes, or RegSetValueExA
  std::uint32_t type;
  std::string bytes;
  std::string wideRead;  // what RegQueryValueExW gives
  std::string ansiRead;  // what RegQueryValueExA gives
  bool westernOnly;      // the reads hold in code page 1252 only
};

const CrossCase kCrossCases[] = {
    // The ANSI writer's text is converted: the wide call sees it widened, NUL and all.
    {"ANSI REG_SZ", false, regapi::kRegSz, "4.8.1\0"s, Le("4.8.1") + "\0\0"s, "4.8.1\0"s, false},
    // RegSetValueExA stores the NUL it finds after the count; the ANSI read only gives it back.
    {"ANSI REG_SZ without a NUL", false, regapi::kRegSz, "4.8", Le("4.8") + "\0\0"s, "4.8\0"s,
     false},
    {"ANSI REG_SZ of Latin-1 letters", false, regapi::kRegSz, "caf\xe9\0"s, Le("café") + "\0\0"s,
     "caf\xe9\0"s, true},
    {"ANSI REG_MULTI_SZ", false, regapi::kRegMultiSz, "a\0b\0\0"s,
     Le("a") + "\0\0"s + Le("b") + "\0\0\0\0"s, "a\0b\0\0"s, false},
    {"ANSI REG_DWORD", false, regapi::kRegDword, "\x02\0\0\0"s, "\x02\0\0\0"s, "\x02\0\0\0"s,
     false},
    {"ANSI REG_BINARY", false, regapi::kRegBinary, "\xe9\x80"s, "\xe9\x80"s, "\xe9\x80"s, false},
    // The wide call hands the stored bytes out as they are: no NUL added, an odd count kept; the
    // ANSI call converts the whole units and adds no NUL either.
    {"wide REG_SZ of an odd size", true, regapi::kRegSz, Le("ab") + "c"s, Le("ab") + "c"s, "ab",
     false},
    {"wide REG_SZ without a NUL", true, regapi::kRegSz, Le("4.8"), Le("4.8"), "4.8", false},
    {"wide REG_SZ outside the code page", true, regapi::kRegSz, Le("☕") + "\0\0"s,
     Le("☕") + "\0\0"s, "?\0"s, true},
    // A letter the code page lacks but has a near one for comes out as that letter.
    {"wide REG_SZ with best fits", true, regapi::kRegSz, Le("6.āłａ") + "\0\0"s,
     Le("6.āłａ") + "\0\0"s, "6.ala\0"s, true},
    {"wide REG_DWORD", true, regapi::kRegDword, "\x05\0\0\0"s, "\x05\0\0\0"s, "\x05\0\0\0"s, false},
};

void PrintTo(const CrossCase& c, std::ostream* out) {
  *out << c.label;
}

class CrossConformance : public Conformance, public ::testing::WithParamInterface<CrossCase> {};

TEST_P(CrossConformance, ReadsAsAdvapi32Does) {
  const CrossCase& c = GetParam();
  if (c.wideWritten)
    fixture_->WideValue("k", "v", c.type, c.bytes);
  else
    fixture_->Value("k", "v", c.type, c.bytes);
  if (c.westernOnly && fixture_->AnsiCodePage() != 1252)
    return;
  regapi::Key key = Open("k");
  std::uint32_t type = 0;
  std::uint32_t sizeBytes = 0;
  ASSERT_EQ(regapi::QueryValueW(key, u"v", &type, nullptr, &sizeBytes), regapi::kSuccess);
  EXPECT_EQ(type, c.type);
  ASSERT_EQ(sizeBytes, c.wideRead.size());
  std::vector<std::uint8_t> data(sizeBytes + 1);
  if (sizeBytes > 0) {
    --sizeBytes;  // one byte short
    EXPECT_EQ(regapi::QueryValueW(key, u"v", &type, data.data(), &sizeBytes), regapi::kMoreData);
    EXPECT_EQ(sizeBytes, c.wideRead.size());
  }
  sizeBytes = static_cast<std::uint32_t>(data.size());
  ASSERT_EQ(regapi::QueryValueW(key, u"v", &type, data.data(), &sizeBytes), regapi::kSuccess);
  EXPECT_EQ(std::string(data.begin(), data.begin() + sizeBytes), c.wideRead);

  sizeBytes = static_cast<std::uint32_t>(data.size());
  ASSERT_EQ(regapi::QueryValue(key, "v", &type, data.data(), &sizeBytes), regapi::kSuccess);
  EXPECT_EQ(std::string(data.begin(), data.begin() + sizeBytes), c.ansiRead);
}

INSTANTIATE_TEST_SUITE_P(Values, CrossConformance, ::testing::ValuesIn(kCrossCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.label; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

}  // namespace
