#!/usr/bin/env bash
# Xvfb for the tests that need a display.
#
#   run-with-xvfb.sh --start STATE   start a server in the background, note it in STATE
#   run-with-xvfb.sh --stop STATE    stop the server noted in STATE
#   run-with-xvfb.sh COMMAND...      run COMMAND with DISPLAY set: on the server noted in the
#                                    file $DRIFT_OWL_XVFB_STATE when it is running, otherwise on
#                                    a private server stopped afterwards
#
# CTest starts one server for all such tests (a fixture) and runs each test through the last
# form. Servers pick a free display number themselves, so parallel runs never collide.

# JUCE loads the X libraries at run time and unloads them at exit, so LeakSanitizer finds
# their allocations with no module to name: leak checking is left to the tests without a display.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Without a window manager some atoms JUCE reads and sets window properties through do not
# exist, and X stops the program with a BadAtom error; they are interned up front (-noreset
# keeps them once their client has gone).
set -euo pipefail

# A forgotten server (a run killed before its cleanup) ends by itself after this long.
serverLifetime=3600

# Starts a detached server; prints "display pid".
startServer() {
    local numberFile pid
    numberFile=$(mktemp)
    timeout "$serverLifetime" Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp \
        3>"$numberFile" </dev/null >/dev/null 2>&1 &
    pid=$!

    for _ in $(seq 1 200); do
        [ -s "$numberFile" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "Xvfb did not start" >&2; rm -f "$numberFile"; return 1; }
        sleep 0.05
    done

    [ -s "$numberFile" ] || { echo "Xvfb did not report its display" >&2; kill "$pid"; rm -f "$numberFile"; return 1; }
    local display=":$(tr -d '[:space:]' <"$numberFile")"
    rm -f "$numberFile"

    DISPLAY="$display" /usr/bin/python3 -c '
import sys
from Xlib import display
d = display.Display()
for name in sys.argv[1:]:
    d.intern_atom(name)
d.sync()' WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_STATE WM_CHANGE_STATE _NET_WM_PING _NET_WM_PID \
        _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_WINDOW_TYPE _NET_ACTIVE_WINDOW _NET_WM_USER_TIME \
        _MOTIF_WM_HINTS _NET_FRAME_EXTENTS

    echo "$display $pid"
}

case "${1:-}" in
    --start)
        startServer >"$2"
        exit 0
        ;;
    --stop)
        if [ -s "$2" ]; then
            read -r _ pid <"$2"
            kill "$pid" 2>/dev/null || true
            rm -f "$2"
        fi
        exit 0
        ;;
esac

state=${DRIFT_OWL_XVFB_STATE:-}
if [ -n "$state" ] && [ -s "$state" ]; then
    read -r display pid <"$state"
    if kill -0 "$pid" 2>/dev/null; then
        DISPLAY="$display" exec "$@"
    fi
fi

read -r display pid < <(startServer)
trap 'kill "$pid" 2>/dev/null || true' EXIT
DISPLAY="$display" "$@"
