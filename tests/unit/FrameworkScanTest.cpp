// The framework scan over in-memory registry trees: the rows it writes, what it never opens,
// the not-found layout, and where a registry error leaves the list.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/Exception.h"
#include "tests/unit/TestSupport.h"

using namespace std::string_literals;

namespace {

struct Row {
  std::string caption;
  std::vector<std::string> subItems;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  out << '"' << row.caption << '"';
  for (const auto& s : row.subItems)
    out << " / \"" << s << '"';
  return out;
}

class ScanTest : public HeadlessTest {
 protected:
  ScanTest() { Fresh(); }

  // A new, empty list and a visible link, over an empty registry and a clean journal.
  void Fresh() {
    Registry().Reset();
    Screen().Reset();
    list_ = std::make_unique<TListView>(nullptr);
    list_->SetName("ListView1");
    exportLink_ = std::make_unique<TLabel>(nullptr);
    exportLink_->SetName("LabelExport");
  }

  void Scan() { inventory::ScanFrameworkKeys(*list_, *exportLink_); }

  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    for (int i = 0; i < list_->Items().Count(); ++i) {
      const TListItem* item = list_->Items()[i];
      Row row{item->Caption(), {}};
      for (int j = 0; j < item->SubItems().Count(); ++j)
        row.subItems.push_back(item->SubItems()[j]);
      rows.push_back(row);
    }
    return rows;
  }

  bool Opened(const std::string& name) const {
    const std::string path = survey::kNdpKeyPath + name;
    const auto& opens = Registry().Opens();
    return std::any_of(opens.begin(), opens.end(), [&](const memreg::OpenRecord& r) {
      return r.path.compare(0, path.size(), path) == 0;
    });
  }

  // The scan's error, or "" when it raised none.
  std::string ScanError() {
    try {
      Scan();
    } catch (const ERegistryException& e) {
      return e.Message();
    }
    return "";
  }

  std::unique_ptr<TListView> list_;
  std::unique_ptr<TLabel> exportLink_;
};

TEST_F(ScanTest, WorkedExample) {
  Ndp().Key("CDF").String("Version", "9.9");
  Ndp().Key("v2.0.50727").String("Version", "2.0.50727.100").Dword("SP", 2);
  Ndp().Key("v3.0").String("Version", "3.0.100.0").Dword("SP", 2);
  Ndp().Key("v3.5").String("Version", "3.5.100.0").Dword("SP", 1);
  Ndp().Key("v4\\Client").String("Version", "4.0.100").Dword("SP", 0);
  Ndp().Key("v4\\Full").String("Version", "4.0.200").Dword("SP", 0);
  Ndp().Key("v4.0").String("", "deprecated");

  Scan();

  EXPECT_EQ(Rows(), (std::vector<Row>{{"v2.0.50727.100", {"SP-2"}},
                                      {"v3.0.100.0", {"SP-2"}},
                                      {"v3.5.100.0", {"SP-1"}},
                                      {"v4.0.100", {"-"}}}));
  EXPECT_FALSE(Opened("CDF"));
  EXPECT_FALSE(Opened("v4\\Full"));
  EXPECT_TRUE(Screen().Dialogs().empty());
  EXPECT_TRUE(exportLink_->Visible());
  EXPECT_TRUE(list_->Enabled());

  // Every version key is opened by its full path from the root, with read access, and the
  // setup key is not held open while they are.
  const auto& opens = Registry().Opens();
  EXPECT_EQ(opens.front().path, "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP");
  for (const auto& open : opens) {
    EXPECT_TRUE(open.sam == 0x20019u || open.sam == 0x20009u) << open.path;
  }
}

// One version key alone under the setup key, and the rows it yields.
struct KeyCase {
  const char* label;
  std::function<void(const memreg::KeyBuilder&)> build;  // builds the key named "name"
  const char* name;
  std::vector<Row> rows;
};

std::vector<KeyCase> KeyCases() {
  using B = const memreg::KeyBuilder&;
  return {
      {"name without Version value", [](B k) { k.Dword("SP", 1); }, "v1.1", {{"v1.1", {"SP-1"}}}},
      {"no values at all", [](B) {}, "v9", {{"v9", {"-"}}}},
      {"name that is just v", [](B) {}, "v", {{"v", {"-"}}}},
      {"Deprecated with a capital", [](B k) { k.String("", "Deprecated"); }, "v5", {{"v5", {"-"}}}},
      {"deprecated with a trailing blank",
       [](B k) { k.String("", "deprecated "); },
       "v5",
       {{"v5", {"-"}}}},
      {"deprecated stored without its NUL",
       [](B k) { k.Value("", regapi::kRegSz, "deprecated"); },
       "v5",
       {}},
      {"deprecated as REG_EXPAND_SZ",
       [](B k) { k.Value("", regapi::kRegExpandSz, "deprecated\0"s); },
       "v5",
       {}},
      {"capital V", [](B k) { k.String("Version", "5"); }, "V5", {}},
      {"not a version", [](B k) { k.String("Version", "5"); }, "CDF", {}},
      {"empty Version", [](B k) { k.String("Version", ""); }, "v6", {{"v", {"-"}}}},
      {"empty Client Version",
       [](B k) { k.String("Version", "6.1").Key("Client").String("Version", ""); },
       "v6",
       {{"v", {"-"}}}},
      {"SP 0", [](B k) { k.Dword("SP", 0); }, "v7", {{"v7", {"SP-0"}}}},
      {"SP all ones is -1", [](B k) { k.Dword("SP", 0xFFFFFFFFu); }, "v7", {{"v7", {"SP--1"}}}},
      {"SP largest", [](B k) { k.Dword("SP", 0x7FFFFFFFu); }, "v7", {{"v7", {"SP-2147483647"}}}},
      {"SP smallest", [](B k) { k.Dword("SP", 0x80000000u); }, "v7", {{"v7", {"SP--2147483648"}}}},
      {"Client without Version",
       [](B k) { k.String("Version", "8.0").Key("Client"); },
       "v8",
       {{"v8.0", {"-"}}}},
      {"Client that refuses to open",
       [](B k) { k.String("Version", "8.0").Key("Client").String("Version", "8.1").DenyOpen(); },
       "v8",
       {{"v8.0", {"-"}}}},
      {"SP of Client is never used",
       [](B k) { k.Key("Client").String("Version", "8.2").Dword("SP", 3); },
       "v8",
       {{"v8.2", {"-"}}}},
      {"Version is not expanded",
       [](B k) { k.Value("Version", regapi::kRegExpandSz, "%WINDIR%\0"s); },
       "v9",
       {{"v%WINDIR%", {"-"}}}},
      {"Version without its NUL",
       [](B k) { k.Value("Version", regapi::kRegSz, "2.1"); },
       "v2",
       {{"v2.1", {"-"}}}},
      {"value names ignore case",
       [](B k) { k.String("VERSION", "3.1").Dword("sp", 4); },
       "v3",
       {{"v3.1", {"SP-4"}}}},
      {"version key that refuses to open",
       [](B k) { k.String("Version", "1").DenyOpen(); },
       "v1",
       {}},
      {"bytes kept as stored",
       [](B k) { k.String("Version", "\xe9\x80 / \"x\"\r\n"); },
       "v\xff",
       {{"v\xe9\x80 / \"x\"\r\n", {"-"}}}},
  };
}

TEST_F(ScanTest, EachKindOfVersionKeyYieldsItsRow) {
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(c.label);
    Fresh();
    c.build(Ndp().Key(c.name));
    Scan();
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(Registry().OpenHandleCount(), 0);
    if (c.name[0] != 'v') {
      EXPECT_FALSE(Opened(c.name));
    }
  }
}

// Names the ANSI calls give as another key's name: one the code page has only a best fit for
// ("v6ā" as "v6a"), one it has no character for ("v7?"), one with a NUL inside ("v8" to a C
// string). Each makes no row, and the key its ANSI form names keeps its one row.
TEST_F(ScanTest, ANameTheAnsiCallsGiveAsAnotherKeysMakesNoRow) {
  Ndp().WideKey("v6ā").WideString("Version", "6.macron").Dword("SP", 9);
  Ndp().Key("v6a").String("Version", "6.a").Dword("SP", 1);
  Ndp().WideKey("v7☕").WideString("Version", "7.cup");
  Ndp().Key("v7?").String("Version", "7.q");
  Ndp().Key("v8\0hidden"s).String("Version", "8.hidden");
  Ndp().Key("v8").String("Version", "8.0");

  Scan();

  EXPECT_EQ(Rows(), (std::vector<Row>{{"v6.a", {"SP-1"}}, {"v7.q", {"-"}}, {"v8.0", {"-"}}}));
  EXPECT_EQ(Registry().OpenHandleCount(), 0);
}

TEST_F(ScanTest, SetupKeyThatYieldsNoRowsShowsNothing) {
  const std::vector<std::function<void()>> trees = {
      [] { Ndp(); },
      [] {
        Ndp().Key("CDF");
        Ndp().Key("V2");
      },
      [] { Ndp().Key("v4.0").String("", "deprecated"); },
  };
  for (const auto& build : trees) {
    Fresh();
    build();
    Scan();
    EXPECT_EQ(list_->Items().Count(), 0);
    EXPECT_TRUE(Screen().Journal().empty());  // no dialog, and neither control touched
    EXPECT_TRUE(exportLink_->Visible());
    EXPECT_TRUE(list_->Enabled());
  }
}

TEST_F(ScanTest, MissingOrUnreadableSetupKeyHidesExportDisablesListThenSaysSo) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "setup key refuses to open" : "setup key absent");
    Fresh();
    Registry().Key("SOFTWARE\\Microsoft\\NET Framework Setup");
    if (present)
      Ndp().DenyOpen().Key("v2.0").String("Version", "2");

    Scan();

    EXPECT_EQ(Screen().Journal(),
              (std::vector<std::string>{"LabelExport.Visible=false", "ListView1.Enabled=false",
                                        "dialog Error: No .NET Frameworks Found!"}));
    ASSERT_EQ(Screen().Dialogs().size(), 1u);
    const MessageDialogRequest& dialog = Screen().Dialogs()[0];
    EXPECT_EQ(dialog.kind, TMsgDlgType::mtError);
    EXPECT_EQ(dialog.caption, "Error");
    EXPECT_EQ(dialog.buttons, (TMsgDlgButtons{TMsgDlgBtn::mbOK}));
    EXPECT_EQ(list_->Items().Count(), 0);
    EXPECT_EQ(Registry().OpenHandleCount(), 0);
  }
}

// A registry error while one key is read: the scan stops there, the rows before it stay as
// they were, the row being built keeps what was set, and later names are never read.
struct ErrorCase {
  const char* label;
  std::function<void(const memreg::KeyBuilder&)> build;  // builds the failing key v3
  const char* message;
  std::vector<Row> rows;
};

TEST_F(ScanTest, ARegistryErrorEndsTheScanWhereItHappens) {
  using B = const memreg::KeyBuilder&;
  const Row before{"v2.0", {"SP-2"}};
  const ErrorCase cases[] = {
      {"default value holds a number",
       [](B k) { k.Dword("", 1); },
       "Invalid registry data type: \"\"",
       {before}},
      {"Version holds a number",
       [](B k) { k.Dword("Version", 3).Dword("SP", 1); },
       "Invalid registry data type: \"Version\"",
       {before, {"", {}}}},
      {"SP stored as text",
       [](B k) { k.String("Version", "3.0").String("SP", "1"); },
       "Invalid registry data type: \"SP\"",
       {before, {"v3.0", {}}}},
      {"SP stored with 8 bytes",
       [](B k) { k.String("Version", "3.0").Value("SP", regapi::kRegDword, "\1\0\0\0\0\0\0\0"s); },
       "Failed to get data for value \"SP\"",
       {before, {"v3.0", {}}}},
      {"SP stored with 2 bytes",
       [](B k) { k.String("Version", "3.0").Value("SP", regapi::kRegDword, "\1\0"s); },
       "Failed to get data for value \"SP\"",
       {before, {"v3.0", {}}}},
      {"Client Version holds binary data",
       [](B k) {
         k.String("Version", "3.0")
             .Dword("SP", 1)
             .Key("Client")
             .Value("Version", regapi::kRegBinary, "\1"s);
       },
       "Invalid registry data type: \"Version\"",
       {before, {"v3.0", {"SP-1"}}}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    Fresh();
    Ndp().Key("v2.0").String("Version", "2.0").Dword("SP", 2);
    c.build(Ndp().Key("v3"));
    Ndp().Key("v4").String("Version", "4.0");

    EXPECT_EQ(ScanError(), c.message);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_FALSE(Opened("v4"));
    EXPECT_EQ(Registry().OpenHandleCount(), 0);
  }
}

TEST_F(ScanTest, NoKeyStaysOpenAcrossNames) {
  for (const char* name : {"v1", "v2", "v3"})
    Ndp().Key(name).Key("Client").String("Version", "x");
  int peak = 0;
  Registry().SetQueryHook([&] { peak = std::max(peak, Registry().OpenHandleCount()); });
  Scan();
  EXPECT_EQ(list_->Items().Count(), 3);
  EXPECT_EQ(peak, 1);  // the version key or its Client, never both, never the setup key too
}

}  // namespace
