#!/usr/bin/env bash
# Builds the Debian package kelo_<version>_<arch>.deb from a Release build of the product in
# build-package/ and prints its path.
#   --check  then unpacks it into a scratch folder and tries it there as a user would: every
#            dependency present, the installed kelo-pack binds the installed demo pack to the
#            installed player, and the bound player opens its window and cleans up after itself.
#            Nothing is installed on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
fi

scripts/install-deps.sh >&2
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELO_TESTS=OFF \
  -DKELO_BENCHMARKS=OFF -DKELO_SANITIZE=OFF >/dev/null
cmake --build build-package >&2
rm -f build-package/kelo_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/kelo_*.deb)
echo "$deb"
if ! $check; then
  exit 0
fi

fail() {
  echo "package.sh --check: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# Exactly the product: no tests, benchmarks or build tools.
expected="usr/bin/kelo-pack
usr/lib/kelo/kelo
usr/share/doc/kelo/LICENSE
usr/share/doc/kelo/README.md
usr/share/doc/kelo/THIRD-PARTY-NOTICES.md
usr/share/doc/kelo/docs/screenshot-playing.png
usr/share/doc/kelo/docs/screenshot.png
usr/share/kelo/demo/games.pak
usr/share/man/man1/kelo-pack.1.gz"
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the package holds
$actual
instead of
$expected"
cmp -s build-package/kelo "$root/usr/lib/kelo/kelo" || fail "the packaged player differs from the one built"

# Every dependency, with its version, is installed here (one of the alternatives, where given).
version_ok() {  # PACKAGE [OP VERSION]
  local installed
  installed=$(dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null) || return 1
  [[ "$installed" == "install ok installed "* ]] || return 1
  [ -z "${2:-}" ] || dpkg --compare-versions "${installed##* }" "$2" "$3"
}
IFS=',' read -ra depends <<<"$(dpkg-deb -f "$deb" Depends)"
for dependency in "${depends[@]}"; do
  satisfied=false
  IFS='|' read -ra alternatives <<<"$dependency"
  for alternative in "${alternatives[@]}"; do
    read -r name op wanted <<<"$(tr -d '()' <<<"$alternative")"
    if version_ok "${name%:any}" ${op:+"$op" "$wanted"}; then
      satisfied=true
    fi
  done
  $satisfied || fail "the dependency '${dependency# }' is not installed"
done

# The man page renders without complaint.
warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/kelo-pack.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man -l warns: $warnings"

tool=$root/usr/bin/kelo-pack
package_version=$(dpkg-deb -f "$deb" Version)
# Read whole before searching: grep -q stops reading at the first match, and the writer's broken
# pipe would fail the pipeline.
version=$("$tool" --version)
grep -qF "$package_version" <<<"$version" || fail "kelo-pack --version does not say $package_version"
licences=$("$tool" licences)
grep -q "^### Ruffle" <<<"$licences" || fail "kelo-pack licences does not name Ruffle"

# kelo-pack finds the installed player by itself, and records the publisher's site in the copy.
site=http://127.0.0.1:47999
"$tool" bind --quiet "$root/usr/share/kelo/demo/games.pak" -o "$scratch/kelo-demo" --site "$site"
verified=$("$tool" verify "$scratch/kelo-demo") || fail "the bound demo player is not sound"
grep -qxF "site: $site" <<<"$verified" || fail "the bound demo player does not record its site"

# The bound player opens its window on a virtual screen and, stopped, leaves its temporary
# folder empty. XDG_RUNTIME_DIR is set as a desktop session sets it, else Qt makes one in the
# temporary folder.
mkdir -p "$scratch/tmp" "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
allow_chromium_as_root
status=0
HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime on_virtual_screen 1024x768 bash -c '
    TMPDIR=$1/tmp "$1/kelo-demo" 2>"$1/player.log" &
    player=$!
    # Searched again and again rather than with --sync: a window that goes while xdotool
    # looks at it (the web engine makes and drops some) ends xdotool with an X error.
    shown=
    for _ in $(seq 240); do
      # Its caption names the site it was bound for.
      if xdotool search --onlyvisible --name "^Kelo.* http://127\\.0\\.0\\.1:47999$" \
        >/dev/null 2>&1; then
        shown=1
        break
      fi
      sleep 0.5
    done
    if [ -z "$shown" ]; then
      echo "package.sh --check: the bound player showed no window" >&2
      kill -KILL "$player"
      exit 1
    fi
    kill -TERM "$player"
    wait "$player"
  ' _ "$scratch" || status=$?
if [ "$status" -ne 0 ]; then
  tail -20 "$scratch/player.log" >&2
  fail "the bound player ended with status $status"
fi
leftovers=$(ls -A "$scratch/tmp")
[ -z "$leftovers" ] || fail "the bound player left in its temporary folder: $leftovers"
echo "package.sh --check: $deb installs, binds the demo pack and plays it" >&2
