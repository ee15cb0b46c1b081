#!/usr/bin/env bash
# Builds the Debian package kelo_<version>_<arch>.deb from the Release build in build/ (the one
# scripts/build.sh makes and the tests run on) and prints its path.
#   --check  then checks it as Debian and software centres do (lintian, appstreamcli: no error
#            and no warning), unpacks it into a scratch folder and tries it there as a user
#            would: every dependency present, the installed kelo-pack binds the installed demo
#            pack to the installed player, and the bound player opens its window and cleans up
#            after itself; a Flash movie opened through the desktop entry plays in the player.
#            Nothing is installed on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
fi

scripts/build.sh >&2
rm -f build/kelo_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/kelo_*.deb)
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
usr/share/applications/kelo.desktop
usr/share/doc/kelo/LICENSE
usr/share/doc/kelo/README.md
usr/share/doc/kelo/THIRD-PARTY-NOTICES.md
usr/share/doc/kelo/changelog.Debian.gz
usr/share/doc/kelo/copyright
usr/share/doc/kelo/docs/screenshot-damaged-zh.png
usr/share/doc/kelo/docs/screenshot-damaged.png
usr/share/doc/kelo/docs/screenshot-movie.png
usr/share/doc/kelo/docs/screenshot-playing.png
usr/share/doc/kelo/docs/screenshot-report.png
usr/share/doc/kelo/docs/screenshot.png
usr/share/icons/hicolor/256x256/apps/kelo.png
usr/share/kelo/demo/games.pak
usr/share/lintian/overrides/kelo
usr/share/man/man1/kelo-pack.1.gz
usr/share/man/man1/kelo.1.gz
usr/share/metainfo/example.kelo_games.kelo.metainfo.xml
usr/share/mime/packages/kelo.xml"
actual=$(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the package holds
$actual
instead of
$expected"
links=$(cd "$root" && find . -type l -printf '%P -> %l\n')
[ "$links" = "usr/bin/kelo -> ../lib/kelo/kelo" ] || fail "the package's links are '$links'"
cmp -s build/kelo "$root/usr/lib/kelo/kelo" || fail "the packaged player differs from the one built"
cmp -s build/kelo-pack "$root/usr/bin/kelo-pack" || fail "the packaged kelo-pack differs from the one built"
for program in usr/lib/kelo/kelo usr/bin/kelo-pack; do
  file "$root/$program" | grep -q ", stripped$" || fail "$program is not stripped"
done
file "$root/usr/share/icons/hicolor/256x256/apps/kelo.png" | grep -q "PNG image data, 256 x 256" ||
  fail "the icon is not a 256 x 256 PNG"
share=$root/usr/share
validated=$(desktop-file-validate "$share/applications/kelo.desktop" 2>&1) ||
  fail "desktop-file-validate: $validated"
[ -z "$validated" ] || fail "desktop-file-validate: $validated"

# Debian's own check and the software centres' find nothing amiss: an error or a warning of
# lintian or appstreamcli fails the check, with their tags; informational ones do not.
tags=$(lintian --fail-on error,warning "$deb" 2>/dev/null) || fail "lintian:
$tags"
metainfo=$share/metainfo/example.kelo_games.kelo.metainfo.xml
validated=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) ||
  fail "appstreamcli validate:
$validated"
grep -qxF "  <launchable type=\"desktop-id\">kelo.desktop</launchable>" "$metainfo" ||
  fail "the AppStream metadata is not launched by the package's desktop entry"
package_version=$(dpkg-deb -f "$deb" Version)
upstream_version=${package_version%-*}
grep -qF "<release version=\"$upstream_version\"" "$metainfo" ||
  fail "the AppStream metadata names no release $upstream_version"
zcat "$root/usr/share/doc/kelo/changelog.Debian.gz" >"$scratch/changelog"
changelog_version=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[ "$changelog_version" = "$package_version" ] ||
  fail "the changelog's newest entry is $changelog_version, the package $package_version"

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

# The man pages render without complaint.
for page in kelo kelo-pack; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l $page.1.gz warns: $warnings"
done

tool=$root/usr/bin/kelo-pack
# Read whole before searching: grep -q stops reading at the first match, and the writer's broken
# pipe would fail the pipeline.
version=$("$tool" --version)
grep -qF "$upstream_version" <<<"$version" || fail "kelo-pack --version does not say $upstream_version"
version=$("$root/usr/lib/kelo/kelo" --version)
grep -qF "$upstream_version" <<<"$version" || fail "kelo --version does not say $upstream_version"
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
    source scripts/lib.sh
    TMPDIR=$1/tmp "$1/kelo-demo" 2>"$1/player.log" &
    player=$!
    # Its caption names the site it was bound for.
    if ! wait_for_window "^Kelo.* http://127\\.0\\.0\\.1:47999$" 120 >/dev/null; then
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

# Opened from the desktop: a Flash movie goes to the player through the package's desktop entry
# and MIME types, as a file manager hands it over (gio open), with the desktop's databases made
# in the scratch root and the entry the default for the movie's type. The entry runs the
# player by name, from the PATH; here it runs the scratch root's.
sed -i "s|^Exec=kelo |Exec=$root/usr/bin/kelo |" "$share/applications/kelo.desktop"
grep -qxF "Exec=$root/usr/bin/kelo %f" "$share/applications/kelo.desktop" ||
  fail "the desktop entry's Exec line is not 'kelo %f'"
desktop=(env XDG_DATA_HOME="$scratch/data" XDG_DATA_DIRS="$share:/usr/share"
  XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config"
  DBUS_SESSION_BUS_ADDRESS=disabled:)
"${desktop[@]}" update-mime-database "$share/mime"
"${desktop[@]}" update-desktop-database "$share/applications"
mkdir -p "$scratch/config" "$scratch/data" "$scratch/movies"
printf '%s\n' "[Default Applications]" "application/x-shockwave-flash=kelo.desktop" \
  "application/vnd.kelo.pack=kelo.desktop" >"$scratch/config/mimeapps.list"
"$tool" extract "$share/kelo/demo/games.pak" -o "$scratch/pack" >/dev/null
movie="$scratch/movies/my snake.swf"
cp "$scratch/pack/snake.swf" "$movie"
pack_type=$("${desktop[@]}" gio info -a standard::content-type "$share/kelo/demo/games.pak")
grep -q "application/vnd.kelo.pack" <<<"$pack_type" || fail "a .pak is not a Kelo game pack: $pack_type"
status=0
HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime on_virtual_screen 1024x768 \
  "${desktop[@]}" TMPDIR="$scratch/tmp" bash -c '
    source scripts/lib.sh
    gio open "$2" 2>"$1/open.log" || exit 1
    if ! window=$(wait_for_window "^Kelo小游戏 - my snake\\.swf$" 120); then
      echo "package.sh --check: the movie opened from the desktop showed no window" >&2
      exit 1
    fi
    # Closed as a log-out closes it: the player ends as its close button ends it.
    player=$(xdotool getwindowpid "$window")
    kill -TERM "$player"
    for _ in $(seq 120); do
      kill -0 "$player" 2>/dev/null || exit 0
      sleep 0.5
    done
    echo "package.sh --check: the player opened from the desktop did not end" >&2
    kill -KILL "$player"
    exit 1
  ' _ "$scratch" "$movie" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$scratch/open.log" >&2
  fail "opening a movie from the desktop failed"
fi
leftovers=$(ls -A "$scratch/tmp")
[ -z "$leftovers" ] || fail "the player opened from the desktop left in its temporary folder: $leftovers"
echo "package.sh --check: $deb installs, binds the demo pack and plays it, and plays a movie opened from the desktop" >&2
