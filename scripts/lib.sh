# What the scripts in scripts/ and bench/ share. Each sources it from the repository's root:
#   cd "$(dirname "$0")/.."
#   source scripts/lib.sh

# Chromium, inside Qt WebEngine, will not start its sandbox as root: as root, the programs this
# script starts go without it. A normal user keeps it.
allow_chromium_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
  fi
}

# build_tree DIR [CMAKE-BUILD-ARG...]
# Builds the configured tree DIR with one job a core, at most four: Ninja's own default runs
# three on a 2-core machine, and the window layer's files each take a gigabyte to compile.
build_tree() {
  local cores
  cores=$(nproc)
  cmake --build "$1" -j "$((cores < 4 ? cores : 4))" "${@:2}"
}

# on_virtual_screen [--own-session] WIDTHxHEIGHT COMMAND [ARG...]
# Runs the command on a virtual screen of its own (Xvfb, 24-bit colour, on a free display
# number), which xvfb-run starts and stops around it; the command's exit status is returned.
# --own-session runs it all in a new session, out of reach of the terminal's Ctrl+C.
on_virtual_screen() {
  local session=()
  if [ "$1" = --own-session ]; then
    session=(setsid)
    shift
  fi
  "${session[@]}" xvfb-run -a -s "-screen 0 ${1}x24" "${@:2}"
}

# field NAME: the value of NAME=VALUE in each line of standard input (numbers, or sizes WxH).
field() { sed -n "s/.*\b$1=\([0-9.x]*\).*/\1/p"; }

# The middle one of the numbers on standard input, one a line (of an even count, the lower of
# the two in the middle).
median() {
  sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# elapsed s|ms COMMAND [ARG...]
# How long the command took, its output dropped: in seconds to the millisecond (s) or in
# milliseconds to the tenth (ms).
elapsed() {
  local unit=$1 start end
  shift
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  case $unit in
    s) echo "scale=3; ($end - $start) / 1000000000" | bc ;;
    ms) echo "scale=1; ($end - $start) / 1000000" | bc ;;
  esac
}

# prepare_bench PROGRAM
# Builds everything with the benchmarks (scripts/build.sh, quietly), names the benchmark's
# program build/bench/PROGRAM $tool and gives it an empty scratch folder: $work, which is
# $BENCH_DIR or else build/bench-work.
prepare_bench() {
  scripts/build.sh >/dev/null
  tool=build/bench/$1
  work=${BENCH_DIR:-build/bench-work}
  rm -rf "$work"
  mkdir -p "$work"
}

# wait_for_window_manager SECONDS: until the window manager has finished starting. Openbox
# answers as the EWMH window manager before that, and a window shown in between was at times
# never mapped; the desktop mode is among the last things it sets.
wait_for_window_manager() {
  local deadline=$((SECONDS + $1))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [[ "$(wmctrl -m 2>/dev/null || true)" =~ desktop\"\ mode:\ (ON|OFF) ]]; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# wait_for_window TITLE SECONDS
# Prints the id of a shown window whose title matches the regular expression TITLE, as soon as
# there is one; fails when none has shown within SECONDS. Searched again and again rather than
# with xdotool's --sync: a window that goes while xdotool looks at it (the web engine makes and
# drops some) ends xdotool with an X error. A script run on the virtual screen sources this file
# itself: functions do not pass through xvfb-run.
wait_for_window() {
  wait_for_window_found "$2" --name "$1"
}

# wait_for_window_of PID SECONDS: the same for a window of the process PID.
wait_for_window_of() {
  wait_for_window_found "$2" --pid "$1"
}

# wait_for_window_found SECONDS XDOTOOL-SEARCH-OPTION...
wait_for_window_found() {
  local window deadline=$((SECONDS + $1))
  while [ "$SECONDS" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible "${@:2}" 2>/dev/null | head -1 || true)
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# The process and every process it started, one id a line.
process_tree() {
  echo "$1"
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do process_tree "$child"; done
}
# Processor ticks (user + system) of the processes given, summed.
ticks() {
  local sum=0 pid value
  for pid in "$@"; do
    value=$(awk '{print $14 + $15}' /proc/"$pid"/stat 2>/dev/null || echo 0)
    sum=$((sum + value))
  done
  echo "$sum"
}
# Their proportional set sizes in MiB, summed ("Pss"), or their private memory ("Private").
# The proportional size gives each process its share of the pages it shares, with other
# programs too, so it moves with what else runs; the private memory does not.
memory() {
  local field=$1 sum=0 pid value
  for pid in "${@:2}"; do
    value=$(awk -v f="$field" '$1 ~ "^" f {s += $2} END {print s + 0}' \
      /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    sum=$((sum + ${value:-0}))
  done
  echo $((sum / 1024))
}
