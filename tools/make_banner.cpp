// make_banner: writes the main window's banner picture, ui/banner.png (or the path given), or with
// --lfm-hex prints the hex block the form description holds for it. Run from the source root.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/pictures.h"

int main(int argc, char** argv) {
  std::string path = "ui/banner.png";
  bool lfmHex = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--lfm-hex") {
      lfmHex = true;
    } else if (!arg.empty() && arg[0] != '-') {
      path = arg;
    } else {
      std::fprintf(stderr, "usage: make_banner [--lfm-hex] [out.png]\n");
      return 2;
    }
  }
  const pictures::Bytes png = pictures::BannerPng();
  if (lfmHex) {
    std::cout << pictures::LfmHex(png);
    return std::cout ? 0 : 1;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "make_banner: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
