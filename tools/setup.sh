#!/usr/bin/env bash
# Installs, through apt-get, the Debian packages that one or more jobs need,
# and only those that are missing: with everything present it does nothing.
#   tools/setup.sh SET...      SET: build, test, package, fuzz, or all
#   tools/setup.sh --list SET  prints the packages of the sets, one a line
#
#   build    compile and run the two programs
#   test     what the test suite adds: GoogleTest, a private X server and the
#            tools that drive it, the fonts the tests read, the checkers of
#            the installed files
#   package  what tools/package.sh and tools/check-install.sh add to the
#            build set
#   fuzz     what the fuzz harnesses and the benchmarks add
# Each set names only what it adds; callers name every set they need.
set -euo pipefail

build=(
  build-essential cmake pkg-config
  libfltk1.3-dev libfreetype-dev libfontconfig-dev libpng-dev zlib1g-dev
  libharfbuzz-dev libfribidi-dev
  # the fast deflater of the PNG writer
  libisal-dev
  # the Unicode blocks the glyph coverage is counted by
  unicode-data
)
test=(
  libgtest-dev
  # a display for the window tests, and the means to drive and read it; the
  # end-to-end test drives the GTK file dialog the toolkit opens when GTK is
  # there
  xvfb xauth x11-utils xdotool xclip imagemagick libgtk2.0-0
  # the viewer test's real pointer and key events (XTEST)
  libxtst-dev
  # fonts the tests read, and the tool that makes the fixture fonts
  fontconfig fonts-dejavu-core fonts-dejavu-extra fonts-freefont-otf fonts-wqy-microhei
  fonts-cantarell fonts-texgyre python3-fonttools
  # and the shaping tests': TrueType without ligatures, a variable font
  fonts-liberation fonts-inter-variable
  # colour bitmap glyphs (CBDT strikes, no outlines)
  fonts-noto-color-emoji
  # the reference shaper, and the fonts of its vertical and mark checks:
  # Noto Sans CJK (vertical metrics), Noto Sans Arabic and Thai (stacked
  # marks)
  libharfbuzz-bin fonts-noto-cjk fonts-noto-core
  # reads of freed memory inside the uninstrumented FriBidi
  valgrind
  # what a user pipes the PNG of -o - to, to see its type
  file
  # checkers of the manual pages, the desktop entry, the AppStream file and
  # the shell completion
  man-db groff-base desktop-file-utils appstream bash-completion
)
package=(
  # the source package's build (dpkg-buildpackage, dh) and its checker
  dpkg-dev debhelper devscripts lintian
  # the font of the package's smoke test, and the minimal Debian system that
  # tools/check-install.sh installs the package into
  fonts-dejavu-core debootstrap
)
fuzz=(
  clang libclang-rt-14-dev libomp-dev libbenchmark-dev
  # the font the font and sheet harnesses draw with
  fontconfig fonts-dejavu-core
)

usage() {
  echo "usage: tools/setup.sh [--list] SET... (SET: build, test, package, fuzz, all)" >&2
  exit 2
}

list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
fi
[ $# -gt 0 ] || usage

packages=()
for set in "$@"; do
  case "$set" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${test[@]}") ;;
    package) packages+=("${package[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    all) packages+=("${build[@]}" "${test[@]}" "${package[@]}" "${fuzz[@]}") ;;
    *) usage ;;
  esac
done

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${packages[@]}" | sort -u
  exit 0
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
