#!/usr/bin/env bash
# The Debian package that tools/package.sh builds from the source package
# in debian/, unpacked into a scratch root as dpkg would install it: its
# name, version and architecture, dependencies on the libraries the
# programs link (computed, so these must be there), every installed file,
# and programs that run from where the package puts them. tools/package.sh
# has run lintian (which must report nothing) and the package's smoke test
# on it, and left the tree as it was. The installed glyphwick-sheet loads
# no window system.
#   package_tree.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

before=$(git -C "$source_dir" status --porcelain 2>/dev/null || true)
deb=$("$source_dir/tools/package.sh" --output "$work" | tail -n 1)
after=$(git -C "$source_dir" status --porcelain 2>/dev/null || true)
[ "$before" = "$after" ] || fail "tools/package.sh changed the tree: $(diff <(echo "$before") <(echo "$after"))"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ "$deb" = "$work/glyphwick_${version}_${arch}.deb" ] || fail "package file $deb"
[ "$(dpkg-deb -f "$deb" Package)" = glyphwick ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture"
[ -f "$work/glyphwick-dbgsym_${version}_$arch.deb" ] || fail "no debugging symbols beside $deb"

depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ *([^)]*)//g; s/ *| */\n/g; s/, */\n/g' <<<"$depends")
for library in libc6 libfltk1.3 libfreetype6 libpng16-16 libgomp1 libstdc++6; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/glyphwick usr/bin/glyphwick-sheet; do
  [ -x "$root/$file" ] || fail "$file is missing or not executable"
done
for file in usr/share/applications/org.glyphwick.glyphwick.desktop \
            usr/share/metainfo/org.glyphwick.glyphwick.metainfo.xml \
            usr/share/bash-completion/completions/glyphwick \
            usr/share/man/man1/glyphwick.1.gz usr/share/man/man1/glyphwick-sheet.1.gz \
            usr/share/bash-completion/completions/glyphwick-sheet \
            usr/share/doc/glyphwick/copyright usr/share/doc/glyphwick/changelog.gz; do
  [ -f "$root/$file" ] || fail "$file is missing"
done
for size in 16 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x$size/apps/glyphwick.png" ] || fail "no $size px icon"
done
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null || true)
[ -n "$metainfo" ] || fail "no AppStream entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "AppStream release is not $version"
# Nothing outside /usr, and nothing that a build leaves behind.
extra=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$extra" ] || fail "outside /usr: $extra"
stray=$(cd "$root" && find . -name '*.a' -o -name '*.h' -o -name 'CMake*' -o -name '*.cmake')
[ -z "$stray" ] || fail "build files in the package: $stray"

# The unpacked programs and manual pages work where they are.
"$root/usr/bin/glyphwick-sheet" --version | grep -qF "$version" || fail "glyphwick-sheet --version"
fixture=$source_dir/tests/fixtures/rects.ttf
"$root/usr/bin/glyphwick-sheet" "$fixture" -t AB -o "$work/out.png" || fail "glyphwick-sheet failed"
[ "$(head -c 8 "$work/out.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "glyphwick-sheet wrote no PNG"
# The installed sheet renderer needs no window system either.
"$source_dir/tests/sheet_links.sh" "$root/usr/bin/glyphwick-sheet" "$root/usr/bin/glyphwick" ||
  fail "the installed glyphwick-sheet links a window system"
for page in glyphwick glyphwick-sheet; do
  MANWIDTH=80 LC_ALL=C man -l "$root/usr/share/man/man1/$page.1.gz" | grep -q "^NAME" ||
    fail "man -l $page.1.gz shows no page"
done

exit "$failed"
