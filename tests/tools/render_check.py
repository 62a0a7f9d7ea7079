#!/usr/bin/env python3
"""Runs the command-line renderer on a click and checks that the written WAV carries the
echoes of the three heads at their synchronised times (1/16, 1/8 and 1/8 dotted at 120 BPM)."""
import struct
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

renderer = sys.argv[1]
rate = 48000
click_at = 4800

with tempfile.TemporaryDirectory() as tmp:
    source = Path(tmp) / "click.wav"
    rendered = Path(tmp) / "rendered.wav"

    with wave.open(str(source), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(rate):
            v = 24000 if i == click_at else 0
            frames += struct.pack("<hh", v, v)
        w.writeframes(bytes(frames))

    subprocess.run([renderer, str(source), str(rendered), "--bpm", "120", "--tail", "0.2",
                    "--set", "MIX=100", "--set", "SUSTAIN=0", "--set", "WOW=0", "--set", "FLUTTER=0",
                    "--set", "LOOP_SNAP_DEPTH=0"], check=True)

    with wave.open(str(rendered), "rb") as w:
        assert w.getnchannels() == 2 and w.getframerate() == rate, "unexpected format"
        width = w.getsampwidth()
        data = w.readframes(w.getnframes())

    step = 2 * width
    left = [int.from_bytes(data[i:i + width], "little", signed=True) / float(1 << (8 * width - 1))
            for i in range(0, len(data), step)]

failures = []
for name, ms in (("head 1", 125.0), ("head 2", 250.0), ("head 3", 375.0)):
    expected = click_at + round(rate * ms / 1000.0)
    window = range(expected - 100, expected + 100)
    peak = max(window, key=lambda i: abs(left[i]))
    level = abs(left[peak])
    print(f"{name}: echo at {peak - click_at} samples after the click, level {level:.3f}")
    # The playback head's response spreads the click over a few hundred samples at a root
    # sum of squares of -18 dB, so the echo's peak sits about 24 dB below the click (0.73).
    if not (expected <= peak <= expected + 8) or level < 0.02:
        failures.append(name)

quiet_before = max(abs(v) for v in left[click_at + 100:click_at + 5900])
print(f"largest sample between the click and the first echo: {quiet_before:.5f}")
if quiet_before > 0.01:
    failures.append("silence before the first echo")

if failures:
    print("FAILED:", ", ".join(failures))
    sys.exit(1)
