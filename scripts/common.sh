# Shared by the README's commands and the end-to-end suites (tests/e2e/lib.sh): installs what the
# build and the tests need, starts the throwaway services (a virtual display, a Wine prefix) that
# the Windows side runs in, and holds what they all name the same way (the window's title, a
# path as Wine spells it).

VERDALYN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

VERDALYN_PACKAGES=(cmake ninja-build g++ googletest clang-format python3 clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine
  xvfb xauth xdotool x11-utils imagemagick zlib1g-dev libz-mingw-w64-dev zip locales jq chromium
  ansible-core osslsigncode openssl)

# The 64-bit loader; Debian's "wine" wrapper insists on the 32-bit one being there too.
WINE64=/usr/lib/wine/wine64

say() { printf '== %s\n' "$*"; }

ensure_packages() {
  local missing=()
  for p in "${VERDALYN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # Only the install needs root: as root it runs as is (a fresh machine may have no sudo), as
  # anyone else through sudo where there is one. Everything else runs as the person who asked, so
  # build/ and the Wine prefixes stay theirs.
  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages. Install them as root, then run this again:"
      echo "  apt-get update && apt-get install -y ${missing[*]}"
      exit 1
    fi
    as_root=(sudo)
  fi
  say "installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Starts Xvfb on a free display number and exports DISPLAY; stopped by stop_services.
start_display() {
  local n=90
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  VERDALYN_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on $DISPLAY" >&2
  return 1
}

# Makes a Wine prefix at $1 (fresh unless it exists) and exports WINEPREFIX.
make_prefix() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko installers: nothing here needs them, and there is no network to fetch them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "making a Wine prefix in $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$WINE64" wineboot --init >/dev/null 2>&1
    wineserver -w
  fi
}

# Compiles glibc's locale $2 (e.g. ja_JP.UTF-8) into the folder $1, for LOCPATH: a test then runs
# Wine in that locale (and so in its ANSI code page) without root and without the system's own
# locales. The definitions come with the locales package.
compile_locale() {
  [ -f "$1/$2/LC_CTYPE" ] && return 0
  mkdir -p "$1"
  # localedef exits non-zero for mere warnings; what counts is that the locale is there.
  localedef -i "${2%%.*}" -f "${2#*.}" "$1/$2" >/dev/null 2>&1
  [ -f "$1/$2/LC_CTYPE" ]
}

stop_services() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "${VERDALYN_XVFB_PID:-}" ]; then kill "$VERDALYN_XVFB_PID" 2>/dev/null || true; fi
}

# The version, read from where it is written: project(Verdalyn VERSION ...) in CMakeLists.txt.
VERDALYN_VERSION=$(sed -n 's/^project(Verdalyn VERSION \([0-9][0-9.]*\)[ )].*/\1/p' \
  "$VERDALYN_ROOT/CMakeLists.txt")
# The window's title, which the scripts and the end-to-end suites find it by: the form's Caption
# in ui/Unit1.lfm (written out there; the tests hold both to the version). And the title of
# bench's floor.exe (bench/floor.cpp), which stands in for it.
# shellcheck disable=SC2034 # for the scripts that source this
VERDALYN_TITLE="Verdalyn $VERDALYN_VERSION"
# shellcheck disable=SC2034
VERDALYN_FLOOR_TITLE="Verdalyn floor"

# A Unix path as a Windows program under Wine takes it: Wine's Z: drive is the Unix root.
win_path() { printf 'Z:%s' "${1//\//\\}"; }

build_presets() {
  cd "$VERDALYN_ROOT"
  for preset in "$@"; do
    say "building $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
  done
}
