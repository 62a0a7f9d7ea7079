#!/usr/bin/python3
"""Takes a picture of an X11 application's window from the X server.

    window-screenshot.py <pid> <out.png>

Picks the largest viewable window that carries the process's _NET_WM_PID, reads its pixels
from the server and writes them as a PNG. Prints "WIDTH HEIGHT COLOURS" (COLOURS: the number
of distinct colours, which tells a drawn window from an empty one); exits 1 when the process
has no viewable window.
"""
import struct
import sys
import zlib

from Xlib import X, display


def windows(window):
    yield window
    for child in window.query_tree().children:
        yield from windows(child)


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    pid, out = int(sys.argv[1]), sys.argv[2]
    d = display.Display()
    wm_pid = d.intern_atom("_NET_WM_PID")
    best = None
    for w in windows(d.screen().root):
        prop = w.get_full_property(wm_pid, X.AnyPropertyType)
        if not prop or prop.value[0] != pid or w.get_attributes().map_state != X.IsViewable:
            continue
        g = w.get_geometry()
        if best is None or g.width * g.height > best[1] * best[2]:
            best = (w, g.width, g.height)
    if best is None:
        print("0 0 0")
        return 1

    window, width, height = best
    image = window.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    stride = len(data) // height
    rows, colours = [], set()
    for y in range(height):
        line = data[y * stride:(y + 1) * stride]
        row = bytearray()
        for x in range(width):
            b, g_, r = line[4 * x], line[4 * x + 1], line[4 * x + 2]
            row += bytes((r, g_, b))
            if len(colours) < 100000:
                colours.add((r, g_, b))
        rows.append(bytes(row))
    write_png(out, width, height, rows)
    print(width, height, len(colours))
    return 0


if __name__ == "__main__":
    sys.exit(main())
