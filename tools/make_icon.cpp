// make_icon: writes the application icon, app/verdalyn.ico (or the path given). Run from the
// source root.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/pictures.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: make_icon [out.ico]\n");
    return 2;
  }
  const std::string path = argc == 2 ? argv[1] : "app/verdalyn.ico";
  const pictures::Bytes icon = pictures::BuildIcon();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(icon.data()), static_cast<std::streamsize>(icon.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
