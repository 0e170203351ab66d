// Reads verdalyn.exe's resources as Windows' loader sees them: the icon group "MAINICON" with
// the five images of the icon file, the manifest, all in US English, and no version resource.
//
//   resource_check.exe verdalyn.exe verdalyn.ico
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int passes = 0;
int failures = 0;

void Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
  (ok ? passes : failures)++;
}

constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
// The wide forms of RT_ICON, RT_GROUP_ICON, RT_VERSION and RT_MANIFEST.
const LPCWSTR kIcon = MAKEINTRESOURCEW(3);
const LPCWSTR kGroupIcon = MAKEINTRESOURCEW(14);
const LPCWSTR kVersion = MAKEINTRESOURCEW(16);
const LPCWSTR kManifest = MAKEINTRESOURCEW(24);

std::string Resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC found = FindResourceExW(module, type, name, kUsEnglish);
  if (found == nullptr)
    return {};
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr)
    return {};
  return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

BOOL CALLBACK NoteType(HMODULE, LPWSTR type, LONG_PTR found) {
  if (IS_INTRESOURCE(type) && type == kVersion)
    *reinterpret_cast<bool*>(found) = true;
  return TRUE;
}

#pragma pack(push, 2)
struct GroupEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytesInRes;
  WORD id;
};
#pragma pack(pop)

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: resource_check EXE ICO\n");
    return 2;
  }
  HMODULE exe = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  std::ifstream in(argv[2], std::ios::binary);
  const std::string ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (exe == nullptr || ico.size() < 6) {
    std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }

  const std::string group = Resource(exe, kGroupIcon, L"MAINICON");
  Check(group.size() == 6 + 5 * sizeof(GroupEntry), "icon group MAINICON of five images");
  bool imagesMatch = group.size() == 6 + 5 * sizeof(GroupEntry);
  for (int i = 0; imagesMatch && i < 5; ++i) {
    GroupEntry entry;
    std::memcpy(&entry, group.data() + 6 + i * sizeof(GroupEntry), sizeof entry);
    DWORD offset = 0;
    DWORD size = 0;
    std::memcpy(&size, ico.data() + 6 + i * 16 + 8, 4);
    std::memcpy(&offset, ico.data() + 6 + i * 16 + 12, 4);
    imagesMatch = entry.id == i + 1 &&
                  Resource(exe, kIcon, MAKEINTRESOURCEW(i + 1)) == ico.substr(offset, size);
  }
  Check(imagesMatch, "RT_ICON 1 to 5 are the icon file's images, in order, in US English");

  const std::string manifest = Resource(exe, kManifest, MAKEINTRESOURCEW(1));
  auto has = [&](const char* text) { return manifest.find(text) != std::string::npos; };
  Check(has("name=\"Microsoft.Windows.Common-Controls\"") && has("version=\"6.0.0.0\"") &&
            has("publicKeyToken=\"6595b64144ccf1df\""),
        "the manifest asks for Common Controls 6");
  Check(has("level=\"asInvoker\"") && has("uiAccess=\"false\""),
        "the manifest runs as the invoker, without UI access");

  bool version = false;
  EnumResourceTypesW(exe, NoteType, reinterpret_cast<LONG_PTR>(&version));
  Check(!version, "no version resource");
  HMODULE image = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  Check(image != nullptr && LoadIconA(image, "MAINICON") != nullptr,
        "LoadIconA finds MAINICON in the exe");

  std::printf("%d passed, %d failed\n", passes, failures);
  return failures == 0 ? 0 : 1;
}
