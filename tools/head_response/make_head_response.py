#!/usr/bin/env python3
"""Synthesises the tape playback head's impulse response, resources/Head1_FrequencyResponse.wav.

The response is designed as a magnitude curve and turned into a minimum-phase impulse
through the folded real cepstrum:
  - a second-order roll-off below about 35 Hz,
  - the head bump: a broad rise of about 3.5 dB centred near 100 Hz, with a smaller dip
    of about 1.5 dB above it near 230 Hz (the head's contour effect),
  - flat mids,
  - the gap loss at the top: |sin(x)/x| with x = pi f / f_gap, about -1.7 dB at 10 kHz and
    -8 dB at 20 kHz, plus a gentle spacing loss.
Left and right heads differ slightly. The file is stereo 24-bit PCM at 44.1 kHz, 799 frames
and 6,236 bytes; its samples at or above -80 dB span exactly 643 frames (60 frames of faint
pre-ring before, 96 frames of faint decay after), so trimming at -80 dB leaves 643 samples.

Only the Python standard library is used. Usage: make_head_response.py [output.wav]
"""

import cmath
import math
import os
import random
import struct
import sys

RATE = 44100
FRAMES = 799
SIGNIFICANT = 643
LEAD = 60
FILE_SIZE = 6236
GRID = 8192
THRESHOLD = 10.0 ** (-80.0 / 20.0)


def fft(values, inverse=False):
    """Iterative radix-2 transform; the inverse is scaled by 1/N."""
    n = len(values)
    a = list(values)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    length = 2
    sign = 1.0 if inverse else -1.0
    while length <= n:
        step = cmath.exp(complex(0.0, sign * 2.0 * math.pi / length))
        for start in range(0, n, length):
            w = 1.0
            half = length // 2
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * w
                a[start + k] = u + v
                a[start + k + half] = u - v
                w *= step
        length <<= 1
    if inverse:
        a = [x / n for x in a]
    return a


def magnitude_db(f, bump_hz, gap_hz):
    if f <= 0.0:
        return -120.0
    ratio = f / 35.0
    high_pass = 20.0 * math.log10(ratio * ratio / math.sqrt(1.0 + ratio ** 4))
    octaves_from_bump = math.log2(f / bump_hz)
    bump = 3.5 * math.exp(-0.5 * (octaves_from_bump / 0.55) ** 2)
    octaves_from_dip = math.log2(f / (2.3 * bump_hz))
    dip = -1.5 * math.exp(-0.5 * (octaves_from_dip / 0.35) ** 2)
    x = math.pi * f / gap_hz
    gap = 20.0 * math.log10(max(abs(math.sin(x) / x), 1e-6))
    spacing = -0.6 * (f / 20000.0) ** 2
    return max(high_pass + bump + dip + gap + spacing, -120.0)


def minimum_phase_impulse(bump_hz, gap_hz):
    log_magnitude = []
    for k in range(GRID):
        f = min(k, GRID - k) * RATE / GRID
        log_magnitude.append(magnitude_db(f, bump_hz, gap_hz) * math.log(10.0) / 20.0)
    cepstrum = fft(log_magnitude, inverse=True)
    folded = [0j] * GRID
    folded[0] = cepstrum[0].real
    folded[GRID // 2] = cepstrum[GRID // 2].real
    for k in range(1, GRID // 2):
        folded[k] = 2.0 * cepstrum[k].real
    spectrum = [cmath.exp(c) for c in fft(folded)]
    return [x.real for x in fft(spectrum, inverse=True)]


def shape(impulse, rng):
    """The significant window: the impulse with a gentle taper over its last 200 samples;
    faint pre-ring and decay outside it stay below -80 dB."""
    body = impulse[:SIGNIFICANT]
    for i in range(SIGNIFICANT - 200, SIGNIFICANT):
        t = (i - (SIGNIFICANT - 200)) / 199.0
        body[i] *= 1.0 - 0.6 * t * t
    peak = max(abs(v) for v in body)
    body = [0.7 * v / peak for v in body]
    # the window's ends must count at -80 dB
    for index in (0, SIGNIFICANT - 1):
        if abs(body[index]) < 3.0 * THRESHOLD:
            body[index] = math.copysign(3.0 * THRESHOLD, body[index] if body[index] != 0.0 else 1.0)
    lead = [rng.uniform(-0.3, 0.3) * THRESHOLD * (i + 1) / LEAD for i in range(LEAD)]
    tail_length = FRAMES - LEAD - SIGNIFICANT
    tail = [rng.uniform(-0.3, 0.3) * THRESHOLD * (1.0 - i / tail_length) for i in range(tail_length)]
    return lead + body + tail


def to_int24(v):
    return max(-8388608, min(8388607, int(round(v * 8388607.0))))


def trimmed_span(channels):
    """Leading and trailing counts below -80 dB common to all channels, read back as a
    24-bit decoder does (value / 2^23)."""
    begin = end = FRAMES
    for samples in channels:
        values = [abs(to_int24(v) / 8388608.0) for v in samples]
        lead = next((i for i, v in enumerate(values) if v >= THRESHOLD), FRAMES)
        trail = next((i for i, v in enumerate(reversed(values)) if v >= THRESHOLD), FRAMES)
        begin, end = min(begin, lead), min(end, trail)
    return begin, FRAMES - begin - end


def chunk(tag, payload):
    if len(payload) % 2:
        payload += b"\0"
    return tag + struct.pack("<I", len(payload)) + payload


def wav_bytes(left, right):
    frames = bytearray()
    for l, r in zip(left, right):
        for v in (l, r):
            frames += struct.pack("<i", to_int24(v))[:3]
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 6, 6, 24)
    info = b"INFO" + chunk(b"ISFT", b"Drift Owl head response generator\0") \
        + chunk(b"ICMT", b"Playback head response: low roll-off, head bump and dip, gap loss\0")
    body = chunk(b"fmt ", fmt) + chunk(b"LIST", info)
    data = chunk(b"data", bytes(frames))
    padding = FILE_SIZE - (12 + len(body) + len(data)) - 8
    assert padding >= 0 and padding % 2 == 0, padding
    body += chunk(b"JUNK", b"\0" * padding)
    riff = b"WAVE" + body + data
    return b"RIFF" + struct.pack("<I", len(riff)) + riff


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "Head1_FrequencyResponse.wav")
    rng = random.Random(1955)
    left = shape(minimum_phase_impulse(100.0, 30000.0), rng)
    right = shape(minimum_phase_impulse(104.0, 28500.0), rng)

    begin, length = trimmed_span([left, right])
    assert (begin, length) == (LEAD, SIGNIFICANT), (begin, length)

    data = wav_bytes(left, right)
    assert len(data) == FILE_SIZE, len(data)
    with open(out, "wb") as f:
        f.write(data)

    # Report the level the loader's normalisation (root sum of squares 0.125) leaves at 1 kHz.
    energy = max(sum(v * v for v in ch[LEAD:LEAD + SIGNIFICANT]) for ch in (left, right))
    scale = 0.125 / math.sqrt(energy)
    h = left[LEAD:LEAD + SIGNIFICANT]
    def gain_at(f):
        return abs(sum(v * cmath.exp(complex(0.0, -2.0 * math.pi * f * i / RATE)) for i, v in enumerate(h))) * scale
    for f in (30, 60, 100, 230, 1000, 5000, 10000, 16000, 20000):
        print(f"{f:6d} Hz: {20.0 * math.log10(gain_at(f)):7.2f} dB after normalisation")
    print(f"wrote {os.path.normpath(out)}: {len(data)} bytes, {FRAMES} frames, {length} significant from frame {begin}")


if __name__ == "__main__":
    main()
