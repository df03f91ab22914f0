#!/usr/bin/env bash
# The release check of the package: installs it with apt-get into a fresh,
# minimal Debian system of this machine's release (debootstrap
# --variant=minbase in a scratch folder) with no recommended packages, so
# that its Depends alone must bring in everything the programs load; then
# runs the programs there (--version, a shaped sheet on DejaVu Sans) and
# the package's smoke test (debian/tests/smoke): through autopkgtest where
# it is installed, else as a plain script. The scratch system is removed afterwards.
#   tools/check-install.sh [DEB]   DEB: the package (default: a fresh one
#                                  from tools/package.sh)
# Environment: GLYPHWICK_MIRROR, the Debian mirror (default: the one apt
# uses here for this release). Needs root (or sudo) and the network.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/setup.sh build package
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -gt 1 ]; then
  echo "usage: tools/check-install.sh [DEB]" >&2
  exit 2
elif [ $# -eq 1 ]; then
  deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
  deb=$(tools/package.sh --output "$work" | tail -n 1)
fi
[ -f "$deb" ] || { echo "tools/check-install.sh: no package $deb" >&2; exit 1; }

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${GLYPHWICK_MIRROR:-$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 'Created-By: Packages' |
                            awk -v suite="$suite" '$1 == suite { print $2; exit }')}
if [ -z "$mirror" ]; then
  echo "tools/check-install.sh: apt has no source for $suite; set GLYPHWICK_MIRROR" >&2
  exit 1
fi

system=$work/system
# The scratch system belongs to root; remove it as root too.
trap '$sudo rm -rf "$system"; rm -rf "$work"' EXIT
echo "check-install: a minimal $suite from $mirror" >&2
$sudo debootstrap --variant=minbase "$suite" "$system" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 20 "$work/debootstrap.log" >&2
  echo "tools/check-install.sh: debootstrap failed" >&2
  exit 1
}
$sudo install -m 644 "$deb" "$system/tmp/"
$sudo install -m 755 debian/tests/smoke "$system/tmp/smoke"
in_system() {
  $sudo chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"
}

in_system apt-get update -qq
echo "check-install: apt-get install ./$(basename "$deb")" >&2
in_system sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$(basename "$deb")" >&2
in_system glyphwick-sheet --version >&2
in_system glyphwick --version >&2

# The smoke test's own dependency, as autopkgtest would install it.
in_system apt-get install -y -q --no-install-recommends fonts-dejavu-core >/dev/null
in_system glyphwick-sheet /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --shape \
  -t "office AV مرحبا" -o /tmp/shaped.png
[ "$($sudo head -c 8 "$system/tmp/shaped.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || {
  echo "tools/check-install.sh: glyphwick-sheet --shape wrote no PNG" >&2
  exit 1
}
# The smoke test through autopkgtest where it is installed (on this same
# system, through its chroot runner), else as a plain script.
if command -v autopkgtest >/dev/null; then
  $sudo autopkgtest --no-built-binaries "$deb" "$root" -- chroot "$system" >"$work/autopkgtest.log" 2>&1 || {
    tail -n 30 "$work/autopkgtest.log" >&2
    echo "tools/check-install.sh: autopkgtest failed" >&2
    exit 1
  }
  grep -E '^smoke +PASS' "$work/autopkgtest.log" | tail -n 1 >&2
else
  in_system sh -c 'mkdir -p /tmp/smoke-tmp && AUTOPKGTEST_TMP=/tmp/smoke-tmp /tmp/smoke' >&2
fi
echo "check-install: $(basename "$deb") installs and runs in a minimal $suite"
