#!/usr/bin/env bash
# Runs a Windows test program under Wine (CTest starts every test program
# through this script):
#
#   tests/run-wine.sh PROGRAM.exe [ARGS...]
#
# - uses the project's own Wine prefix, build/wineprefix (or $VOREL_WINEPREFIX),
#   creating it on first use (about 10 s; Wine's output goes to a log beside it);
# - silences Wine's diagnostics (WINEDEBUG=-all; $VOREL_WINEDEBUG overrides);
# - without $DISPLAY starts a private Xvfb, since windows and dialogs need one;
# - passes the program's output on as it comes and exits with its exit code
#   as soon as it ends, even if processes it started keep running;
# - gives the program no standard input.
#
# Sourced (by run-tests and vorel) it only defines the vorel_* functions.

vorel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Points Wine at the project's prefix, quietly.
vorel_wine_env() {
  export WINEPREFIX="${VOREL_WINEPREFIX:-$vorel_root/build/wineprefix}"
  export WINEDEBUG="${VOREL_WINEDEBUG:--all}"
}

# vorel_wine_start PERSISTENCE
# Makes sure a wineserver serves the prefix, starting one that stays
# PERSISTENCE seconds after its last program ends ("" for ever) unless one is
# running; VOREL_OWN_WINESERVER tells whether this call started it.
# The first program of a new server starts Wine's background processes
# (services, device manager, desktop), which inherit that program's standard
# error and keep it open as long as the server lives. So a new server first
# runs one quiet program with its output in the log, and those processes never
# hold a caller's pipe. In a new prefix that first start also creates the
# prefix (about 10 s).
vorel_wine_start() {
  mkdir -p "$WINEPREFIX"
  VOREL_OWN_WINESERVER=no
  if wineserver -p"$1" 2>/dev/null; then
    VOREL_OWN_WINESERVER=yes
  fi
  if [ "$VOREL_OWN_WINESERVER" = yes ] || [ ! -f "$WINEPREFIX/.update-timestamp" ]; then
    (
      flock 9
      # No Mono or Gecko: a new prefix must never stop to offer a download.
      WINEDLLOVERRIDES="mscoree,mshtml=" timeout 300 wine cmd /c exit \
        </dev/null >>"$WINEPREFIX.log" 2>&1
      # Without a window manager Wine waits about 2 s for every closed
      # window it manages; unmanaged windows close at once.
      if [ ! -f "$WINEPREFIX/.vorel-unmanaged" ]; then
        timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
          </dev/null >>"$WINEPREFIX.log" 2>&1 && touch "$WINEPREFIX/.vorel-unmanaged"
      fi
    ) 9>"$WINEPREFIX.lock" || true
  fi
  # Wine writes the time stamp once a new prefix is complete.
  if [ ! -f "$WINEPREFIX/.update-timestamp" ]; then
    echo "run-wine: could not create the Wine prefix $WINEPREFIX (see $WINEPREFIX.log)" >&2
    return 1
  fi
}

# Ends a server that vorel_wine_start started, and every program still
# running in the prefix.
vorel_wine_stop() {
  if [ "${VOREL_OWN_WINESERVER:-no}" = yes ]; then
    wineserver -k 2>/dev/null || true
    # Gone before the display is: a Wine program that sees its display go
    # first complains on the caller's standard error.
    timeout 10 wineserver -w 2>/dev/null || true
    VOREL_OWN_WINESERVER=no
  fi
}

# Starts an Xvfb on a free display; sets DISPLAY and VOREL_XVFB_PID.
vorel_xvfb_start() {
  local fdfile n
  fdfile=$(mktemp)
  # -displayfd: the server picks a free display and writes its number once
  # it accepts connections.
  # In a session of its own: Ctrl+C in the terminal must not take the
  # display away from the programs still running on it; the caller ends it.
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  VOREL_XVFB_PID=$!
  for n in $(seq 200); do
    [ -s "$fdfile" ] && break
    kill -0 "$VOREL_XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  n=$(head -n 1 "$fdfile")
  rm -f "$fdfile"
  if [ -z "$n" ]; then
    echo "run-wine: Xvfb did not start" >&2
    vorel_xvfb_stop
    return 1
  fi
  export DISPLAY=":$n"
}

vorel_xvfb_stop() {
  if [ -n "${VOREL_XVFB_PID:-}" ]; then
    kill "$VOREL_XVFB_PID" 2>/dev/null || true
    wait "$VOREL_XVFB_PID" 2>/dev/null || true
    VOREL_XVFB_PID=
  fi
}

# Sourced: stop here.
if [ "${BASH_SOURCE[0]}" != "$0" ]; then
  return 0
fi

set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

vorel_wine_env
if [ -z "${DISPLAY:-}" ]; then
  vorel_xvfb_start || exit 1
  # Wine's programs go before their display does (else they complain).
  trap 'vorel_wine_stop; vorel_xvfb_stop' EXIT
fi
pid= tail_pid=
trap 'kill $pid $tail_pid 2>/dev/null; exit 143' TERM INT HUP
vorel_wine_start 5 || exit 1

# The program writes to an unlinked file that tail follows until the program
# has ended: whatever it started may keep the file open, but not the pipe the
# caller reads.
run_once() {
  local out
  out=$(mktemp)
  wine "$@" </dev/null >"$out" 2>&1 &
  pid=$!
  exec 3<"$out"
  rm -f "$out"
  tail -s 0.1 -c +1 -f --pid="$pid" <&3 &
  tail_pid=$!
  wait "$pid"
  status=$?
  wait "$tail_pid"
  size=$(stat -L -c %s /proc/$$/fd/3 2>/dev/null || echo 1)
  exec 3<&-
}

run_once "$@"
# A program started just as a lingering wineserver shuts down may end at once
# with status 0 and no output. Programs that always print (VOREL_EXPECT_OUTPUT)
# are then started once more, on a fresh server.
if [ "$status" = 0 ] && [ "$size" = 0 ] && [ -n "${VOREL_EXPECT_OUTPUT:-}" ]; then
  echo "run-wine: $1 ended without output; starting it again" >&2
  # A server that is shutting down is waited for; a persistent one (the
  # test run's own) never ends, so the wait is bounded.
  timeout 10 wineserver -w 2>/dev/null || true
  vorel_wine_start 5 || exit 1
  run_once "$@"
fi
exit $status
