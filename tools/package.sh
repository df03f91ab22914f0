#!/usr/bin/env bash
# Builds the Debian package glyphwick_VERSION_ARCH.deb and checks it with
# lintian (any error fails the script).
#   tools/package.sh [--build-dir DIR] [--output DIR]
#     --build-dir DIR  package what the configured build in DIR installs,
#                      instead of building afresh in build-package (a clean
#                      Release build with Debian's hardening flags)
#     --output DIR     where the .deb goes (default: the top of the tree)
# Prints the package's path on its last line.
#
# The files are those `cmake --install` puts under /usr; the version is the
# CMake project's; the dependencies are computed from the binaries by
# dpkg-shlibdeps. Environment: DEBFULLNAME and DEBEMAIL name the maintainer
# (default: the author of the last commit); SOURCE_DATE_EPOCH fixes the
# timestamps (default: the time of the last commit).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=""
output=$root

while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
    --output) output=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: tools/package.sh [--build-dir DIR] [--output DIR]" >&2; exit 2 ;;
  esac
done

tools/setup.sh build package

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH

if [ -z "$build" ]; then
  build=$root/build-package
  rm -rf "$build"
  # Debian's usual compiler and linker flags (every hardening feature,
  # reproducible paths).
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPHWICK_TESTS=OFF -DGLYPHWICK_BENCH=OFF \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build "$build" -j"$(nproc)" >&2
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [ -z "$version" ]; then
  echo "tools/package.sh: no project version in $build/CMakeCache.txt" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$output/glyphwick_${version}_${arch}.deb

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The package tree where Debian's tools look for it.
stage=$work/debian/glyphwick
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
# Stripped as Debian's own packages are; the debugging data stays in the build.
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  "$stage/usr/bin/glyphwick" "$stage/usr/bin/glyphwick-sheet"

# Debian's documentation files, and manual pages compressed as policy asks.
doc=$stage/usr/share/doc/glyphwick
mkdir -p "$doc"
install -m 644 packaging/deb/copyright "$doc/copyright"
gzip -9n "$stage"/usr/share/man/man1/*.1

# The control data: the source stanza and a one-entry changelog in a
# scratch debian/ folder, which dpkg-shlibdeps and dpkg-gencontrol read.
maintainer="${DEBFULLNAME:-$(git log -1 --format=%an 2>/dev/null || echo 'Glyphwick developers')}"
maintainer="$maintainer <${DEBEMAIL:-$(git log -1 --format=%ae 2>/dev/null || echo glyphwick@localhost)}>"
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
mkdir -p "$stage/DEBIAN"
sed "s|@MAINTAINER@|$maintainer|" packaging/deb/control >"$work/debian/control"
{
  echo "glyphwick ($version) unstable; urgency=medium"
  echo
  echo "  * Built from commit $commit."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} >"$work/debian/changelog"
gzip -9nc "$work/debian/changelog" >"$doc/changelog.gz"

(
  cd "$work"
  dpkg-shlibdeps -Tdebian/substvars -edebian/glyphwick/usr/bin/glyphwick \
    -edebian/glyphwick/usr/bin/glyphwick-sheet
  dpkg-gencontrol -pglyphwick -Tdebian/substvars -Pdebian/glyphwick -v"$version"
)
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/md5sums"

# Modes as a package has them whatever the umask of the build was.
find "$stage" -type d -exec chmod 755 {} +
find "$stage/usr/share" -type f -exec chmod 644 {} +

dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
lintian --fail-on error --tag-display-limit 0 "$deb" >&2
echo "$deb"
