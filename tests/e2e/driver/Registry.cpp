// The registry fixtures that .reg files cannot write (a 1 MiB value, names at the registry's
// length limits, every high byte, NULs inside values, values that hold no data, double-byte
// names, a name with a NUL inside, names outside the code page, ten thousand keys), written
// through the ANSI calls the program reads them with (a NUL name through ntdll, which alone can
// make one; a name outside the code page through the wide calls). Each replaces the whole NDP
// key. And one value of any type and size, anywhere, for what .reg files lose.
#include <cstdio>
#include <cwchar>
#include <stdexcept>

#include "Driver.h"
#include "tests/winapi/NativeKeys.h"

namespace e2e {

winapi::UniqueHkey OpenKey(HKEY parent, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return {};
  }
  return winapi::UniqueHkey(key);
}

namespace {

winapi::UniqueHkey CreateKey(HKEY parent, const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return {};
  }
  return winapi::UniqueHkey(key);
}

bool SetString(HKEY key, const char* name, const std::string& bytes, DWORD sizeBytes) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                        sizeBytes) == ERROR_SUCCESS;
}

// A REG_SZ written the usual way, with its terminating NUL counted.
bool SetText(HKEY key, const char* name, const std::string& text) {
  return SetString(key, name, text, static_cast<DWORD>(text.size() + 1));
}

bool SetDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof(value)) == ERROR_SUCCESS;
}

// One version key under NDP with an optional Version text and SP number.
bool AddVersionKey(HKEY ndp, const std::string& name, const std::string* version,
                   const DWORD* servicePack) {
  const winapi::UniqueHkey key = CreateKey(ndp, name);
  return key && (version == nullptr || SetText(key.get(), "Version", *version)) &&
         (servicePack == nullptr || SetDword(key.get(), "SP", *servicePack));
}

bool FillBigValue(HKEY ndp) {
  // 1 MiB of text after "1.": digits, so that a cut anywhere shows.
  std::string version = "1.";
  while (version.size() < (1u << 20)) {
    version += static_cast<char>('0' + version.size() % 10);
  }
  const std::string small = "2.0.1";
  const DWORD three = 3;
  return AddVersionKey(ndp, "v1.big", &version, &three) &&
         AddVersionKey(ndp, "v2.small", &small, nullptr);
}

// 43 characters of path before the name: 217 is the longest name whose key opens by its full
// path; 255 is the registry's limit for one name.
bool FillLongNames(HKEY ndp) {
  const std::string version = "9.255";
  const DWORD one = 1;
  return AddVersionKey(ndp, "v" + std::string(216, 'a'), nullptr, &one) &&
         AddVersionKey(ndp, "v" + std::string(217, 'b'), &version, &one) &&
         AddVersionKey(ndp, "v" + std::string(254, 'c'), &version, nullptr) &&
         AddVersionKey(ndp, std::string(255, 'd'), &version, nullptr) &&
         AddVersionKey(ndp, "v1.short", &version, nullptr);
}

bool FillHighBytes(HKEY ndp) {
  // Every byte from 0x80 up in one name and one value, the code page's undefined ones included;
  // a valid UTF-8 name and value; and a key whose caption is its own high-byte name.
  std::string all;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    all += static_cast<char>(byte);
  }
  const std::string allVersion = "4." + all;
  const std::string utf8Version = "5.\xC3\xBC\xE6\xB5\x8B";  // "5.ü测"
  const DWORD two = 2;
  return AddVersionKey(ndp, "v" + all, &allVersion, &two) &&
         AddVersionKey(ndp, "v\xC3\xBC-utf8", &utf8Version, nullptr) &&
         AddVersionKey(ndp, "v\x80\x81\x8D\x8F\x90\x9D\xA0\xE9\xFF", nullptr, &two);
}

bool FillEmbeddedNul(HKEY ndp) {
  const std::string hidden("1.0\0hidden", 10);
  const std::string twoNuls("2.0\0\0", 5);
  const std::string deprecated("deprecated\0x", 12);
  const DWORD four = 4;
  const winapi::UniqueHkey a = CreateKey(ndp, "v1.nul");
  if (!a || !SetText(a.get(), "Version", hidden) || !SetDword(a.get(), "SP", four)) {
    return false;
  }
  const winapi::UniqueHkey b = CreateKey(ndp, "v2.nuls");
  if (!b || !SetString(b.get(), "Version", twoNuls, 5)) {
    return false;
  }
  const winapi::UniqueHkey c = CreateKey(ndp, "v3.deprecated-nul");
  return c && SetText(c.get(), "", deprecated);
}

// Zero bytes, of types other than text: empty text to the program, not a wrong type.
bool FillNoData(HKEY ndp) {
  const winapi::UniqueHkey a = CreateKey(ndp, "v1.binary-default");
  const winapi::UniqueHkey b = CreateKey(ndp, "v2.dword-version");
  const winapi::UniqueHkey c = CreateKey(ndp, "v3.none-default");
  const std::string version = "3.0";
  return a && b && c && RegSetValueExA(a.get(), "", 0, REG_BINARY, nullptr, 0) == ERROR_SUCCESS &&
         RegSetValueExA(b.get(), "Version", 0, REG_DWORD, nullptr, 0) == ERROR_SUCCESS &&
         SetDword(b.get(), "SP", 2) &&
         RegSetValueExA(c.get(), "", 0, REG_NONE, nullptr, 0) == ERROR_SUCCESS &&
         SetText(c.get(), "Version", version);
}

// Written in the ANSI code page the driver runs in: under code page 932 the middle name is 130
// characters and 256 bytes, one byte more than a buffer sized from the character count holds.
bool FillDoubleByte(HKEY ndp) {
  std::string kana;
  for (int i = 0; i < 126; ++i)
    kana += "\x82\xa0";
  const DWORD one = 1;
  return AddVersionKey(ndp, "v1.0", nullptr, &one) &&
         AddVersionKey(ndp, "v2.0" + kana, nullptr, &one) &&
         AddVersionKey(ndp, "v9.0", nullptr, &one);
}

// "v1.0" and "v1.0<NUL>hidden": to the ANSI calls the second is the first's name.
bool FillNulName(HKEY ndp) {
  const std::string version = "1.0.hidden";
  const DWORD one = 1;
  if (!AddVersionKey(ndp, "v1.0", nullptr, &one) || !AddVersionKey(ndp, "v2.0", nullptr, &one))
    return false;
  try {
    const winapi::UniqueHkey hidden = nativekeys::CreateAnsi(ndp, std::string("v1.0\0hidden", 11));
    return SetText(hidden.get(), "Version", version);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return false;
  }
}

// Names the ANSI calls give as another key's: "v6ā" as "v6a" (code page 1252's best fit) and
// "v7☕" as "v7?", each beside a real key of that spelling, with texts that tell them apart.
bool FillBestFit(HKEY ndp) {
  const std::string realA = "6.a";
  const std::string realQ = "7.q";
  const DWORD one = 1;
  const DWORD nine = 9;
  if (!AddVersionKey(ndp, "v6a", &realA, &one) || !AddVersionKey(ndp, "v7?", &realQ, nullptr))
    return false;
  for (const wchar_t* name : {L"v6\u0101", L"v7\u2615"}) {
    winapi::UniqueHkey key;
    if (RegCreateKeyExW(ndp, name, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr) !=
            ERROR_SUCCESS ||
        !SetText(key.get(), "Version", "9.best-fit") || !SetDword(key.get(), "SP", nine)) {
      return false;
    }
  }
  return true;
}

bool FillMany(HKEY ndp) {
  for (int i = 0; i < 10000; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "v%05d", i);
    const std::string version = "4." + std::to_string(i) + ".0";
    const DWORD servicePack = static_cast<DWORD>(i % 5);
    if (!AddVersionKey(ndp, name, &version, &servicePack)) {
      return false;
    }
  }
  return true;
}

// Replaces the NDP key by one of the fixtures .reg files cannot write.
int RegFill(const Args& args) {
  struct Kind {
    const wchar_t* name;
    bool (*fill)(HKEY);
  };
  const Kind kinds[] = {{L"big-value", FillBigValue},
                        {L"long-names", FillLongNames},
                        {L"high-bytes", FillHighBytes},
                        {L"embedded-nul", FillEmbeddedNul},
                        {L"no-data", FillNoData},
                        {L"double-byte", FillDoubleByte},
                        {L"nul-name", FillNulName},
                        {L"best-fit", FillBestFit},
                        {L"many", FillMany}};
  const std::string path(kNdpPath, sizeof(kNdpPath) - 2);  // without the trailing backslash
  for (const Kind& kind : kinds) {
    if (args[0] != kind.name) {
      continue;
    }
    // A name with a NUL inside stops RegDeleteTree: such keys go first.
    if (const winapi::UniqueHkey old = OpenKey(HKEY_LOCAL_MACHINE, path); old) {
      try {
        nativekeys::DeleteNamesWithNul(old.get());
      } catch (const std::runtime_error& error) {
        return Fail(error.what());
      }
    }
    const LONG deleted = RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
      return Fail("cannot delete the NDP key: " + std::to_string(deleted));
    }
    const winapi::UniqueHkey ndp = CreateKey(HKEY_LOCAL_MACHINE, path);
    if (!ndp || !kind.fill(ndp.get())) {
      return Fail("cannot write the fixture " + Utf8(kind.name));
    }
    Line("filled");
    return kFound;
  }
  return Fail("no fixture " + Utf8(args[0]));
}

// A value of any type and any bytes, e.g. a REG_DWORD of three bytes: Wine's regedit pads a
// short hex(4): to four. PATH is below HKEY_LOCAL_MACHINE, in the 64-bit view.
int RegSet(const Args& args) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < args[3].size(); i += 2) {
    bytes += static_cast<char>(std::wcstoul(args[3].substr(i, 2).c_str(), nullptr, 16));
  }
  winapi::UniqueHkey key;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, args[0].c_str(), 0, nullptr, 0,
                                KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.put(), nullptr);
  if (status != ERROR_SUCCESS) {
    return Fail("cannot create the key: " + std::to_string(status));
  }
  status = RegSetValueExW(
      key.get(), args[1].c_str(), 0, static_cast<DWORD>(std::wcstoul(args[2].c_str(), nullptr, 10)),
      reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (status != ERROR_SUCCESS) {
    return Fail("cannot set the value: " + std::to_string(status));
  }
  Line("set");
  return kFound;
}

const Command kCommands[] = {
    {L"reg-fill", 1, "KIND",
     "replace NDP: big-value long-names high-bytes embedded-nul no-data double-byte nul-name "
     "best-fit many",
     RegFill},
    {L"reg-set", 4, "PATH NAME TYPE HEX", "a value of type TYPE (a number) holding those bytes",
     RegSet},
};

}  // namespace

std::span<const Command> RegistryCommands() {
  return kCommands;
}

}  // namespace e2e
