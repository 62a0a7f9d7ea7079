#!/usr/bin/python3
"""Asks an X11 application to close its windows the way a window manager does.

    close-window.py prepare   -- intern the window-manager atoms on a fresh server
    close-window.py <pid>     -- send WM_DELETE_WINDOW to every viewable window of <pid>

JUCE looks the atoms up once at start-up without creating them, so on a server with no window
manager they must exist before the application starts (run "prepare" first, on a server
started with -noreset so that they outlive this client). Prints the number of windows asked.
"""
import sys

from Xlib import X, display, protocol


def windows(window):
    yield window
    for child in window.query_tree().children:
        yield from windows(child)


def main():
    d = display.Display()
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    if sys.argv[1] == "prepare":
        for name in ("WM_TAKE_FOCUS", "_NET_WM_PING", "_NET_WM_PID"):
            d.intern_atom(name)
        d.sync()
        return 0

    pid = int(sys.argv[1])
    wm_pid = d.intern_atom("_NET_WM_PID")
    asked = 0
    for w in windows(d.screen().root):
        prop = w.get_full_property(wm_pid, X.AnyPropertyType)
        if prop and prop.value[0] == pid and w.get_attributes().map_state == X.IsViewable:
            w.send_event(protocol.event.ClientMessage(
                window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])))
            asked += 1
    d.sync()
    print(asked)
    return 0 if asked else 1


if __name__ == "__main__":
    sys.exit(main())
