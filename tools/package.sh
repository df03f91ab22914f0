#!/usr/bin/env bash
# Builds the Debian package glyphwick_VERSION_ARCH.deb from the source
# package in debian/ with dpkg-buildpackage, checks it with lintian (any tag
# at all, pedantic ones included, fails the script) and runs its smoke test
# (debian/tests/smoke) on the unpacked package.
#   tools/package.sh [--output DIR]
#     --output DIR   where the .deb and its debugging symbols
#                    (glyphwick-dbgsym_VERSION_ARCH.deb) go; default: the
#                    top of the tree
# Prints the package's path on its last line.
#
# The build runs in a scratch copy of the tree (the files git tracks or
# would track, as they are on disk), so the tree itself gets no build
# output; the copy, the build and its logs are removed afterwards. The
# version is debian/changelog's, which must be the CMake project's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
output=$root

while [ $# -gt 0 ]; do
  case "$1" in
    --output) output=$(cd "$2" && pwd); shift 2 ;;
    *) echo "usage: tools/package.sh [--output DIR]" >&2; exit 2 ;;
  esac
done

tools/setup.sh build package

version=$(dpkg-parsechangelog -S Version)
project=$(sed -n 's/^project(Glyphwick VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
if [ "$version" != "$project" ]; then
  echo "tools/package.sh: debian/changelog says $version, CMakeLists.txt $project;" \
       "add a changelog entry for $project (dch -v $project)" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/glyphwick-$version
mkdir "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude='./build*' --exclude='./glyphwick_*.deb' --exclude='./glyphwick-dbgsym_*.deb' \
    -cf - . | tar -xf - -C "$src"
fi

(cd "$src" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  echo "tools/package.sh: dpkg-buildpackage failed" >&2
  exit 1
}

changes=$work/glyphwick_${version}_${arch}.changes
# lintian warns on stderr that it runs as root; that line is about the
# caller, not the package.
report=$(lintian -I --pedantic --tag-display-limit 0 "$changes" 2>&1 |
           grep -v '^running with root privileges is not recommended!$' || true)
if [ -n "$report" ]; then
  echo "$report" >&2
  echo "tools/package.sh: lintian -I --pedantic reports the tags above" >&2
  exit 1
fi

deb=glyphwick_${version}_${arch}.deb
dbgsym=glyphwick-dbgsym_${version}_${arch}.deb
dpkg-deb -x "$work/$deb" "$work/root"
PATH=$work/root/usr/bin:$PATH AUTOPKGTEST_TMP=$(mktemp -d -p "$work") debian/tests/smoke >&2

mv "$work/$deb" "$output/$deb"
[ ! -f "$work/$dbgsym" ] || mv "$work/$dbgsym" "$output/$dbgsym"
echo "$output/$deb"
