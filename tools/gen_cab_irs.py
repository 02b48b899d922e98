#!/usr/bin/env python3
"""Writes the factory cabinet impulse responses into Resources/ir.

Run:  python3 tools/gen_cab_irs.py            (writes the 25 WAV files)
      python3 tools/gen_cab_irs.py --report   (also prints band levels)

Standard library only, fully deterministic: every random choice comes from a
random.Random seeded by the cabinet's own seed, and the floating-point path is
plain IEEE double arithmetic, so the same script writes the same bytes.

Each cabinet is a miked-speaker model built in the frequency domain:
  * the speaker's low resonance (a resonant second-order high-pass plus a bell
    at the resonance), a closed box adding a little extra low-end shelf and an
    open back cancelling the deep bass and leaving a shallow comb;
  * a low-mid dip and the body/presence bells between 1 and 4 kHz;
  * narrow cone break-up notches and an irregular, seeded fine ripple that
    grows with frequency;
  * a steep high-order low-pass above 5 to 7 kHz (higher for an on-axis mic,
    lower for an edge or off-axis mic);
then turned into a minimum-phase impulse with the real-cepstrum method (what a
close mic in front of a speaker captures), given the mic's floor/baffle
reflection and, for the longer captures, a faint room tail, faded out at its
end and normalised to a peak of -1 dBFS.

The files are plain PCM (format tag 1), mono, with a 16-byte "fmt " chunk, a
"data" chunk and a small LIST/INFO chunk. Odd-sized chunks get their pad
byte -- except in "LITHIUM III.wav", which is deliberately written without
the pad after its odd-length data chunk: the product's loader must reject
that file, and the catalogue positions of the other 24 depend on it.
"""

import cmath
import math
import os
import random
import struct
import sys

PEAK = 10.0 ** (-1.0 / 20.0)   # -1 dBFS


# --------------------------------------------------------------------------
# FFT (iterative radix-2, in place on a list of complex)

def fft(a, inverse=False):
    n = len(a)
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
        w_len = cmath.exp(complex(0.0, sign * 2.0 * math.pi / length))
        half = length >> 1
        ws = [1.0 + 0j] * half
        for k in range(1, half):
            ws[k] = ws[k - 1] * w_len
        for start in range(0, n, length):
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * ws[k]
                a[start + k] = u + v
                a[start + k + half] = u - v
        length <<= 1
    if inverse:
        inv = 1.0 / n
        for i in range(n):
            a[i] *= inv
    return a


# --------------------------------------------------------------------------
# Magnitude building blocks (linear gain at frequency f)

def resonant_highpass(f, f0, q):
    x = f / f0
    return (x * x) / math.sqrt((1.0 - x * x) ** 2 + (x / q) ** 2)


def butter_highpass(f, fc, order):
    if f <= 0.0:
        return 0.0
    return 1.0 / math.sqrt(1.0 + (fc / f) ** (2 * order))


def butter_lowpass(f, fc, order):
    return 1.0 / math.sqrt(1.0 + (f / fc) ** (2 * order))


def bell(f, fc, q, gain_db, fs):
    """Magnitude of an RBJ peaking biquad."""
    a = 10.0 ** (gain_db / 40.0)
    w0 = 2.0 * math.pi * fc / fs
    alpha = math.sin(w0) / (2.0 * q)
    cw = math.cos(w0)
    b0, b1, b2 = 1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a
    a0, a1, a2 = 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a
    z = cmath.exp(complex(0.0, -2.0 * math.pi * f / fs))
    h = (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z)
    return abs(h)


def notch(f, fc, q, depth_db, fs):
    return bell(f, fc, q, -abs(depth_db), fs)


def shelf_low(f, fc, gain_db):
    """Smooth first-order-like low shelf."""
    g = 10.0 ** (gain_db / 20.0)
    x = (f / fc) ** 2
    return math.sqrt((g * g + x) / (1.0 + x))


class Ripple:
    """Seeded fine ripple on a 1/8-octave log grid, deeper at high frequency."""

    def __init__(self, rng, depth_db):
        self.lo = math.log2(40.0)
        self.step = 1.0 / 8.0
        count = int((math.log2(24000.0) - self.lo) / self.step) + 3
        self.points = []
        for i in range(count):
            f = 2.0 ** (self.lo + i * self.step)
            scale = 0.35 + 0.65 * min(1.0, max(0.0, math.log2(f / 500.0) / 3.0))
            self.points.append(rng.uniform(-1.0, 1.0) * depth_db * scale)

    def __call__(self, f):
        if f <= 40.0:
            return 10.0 ** (self.points[0] / 20.0)
        pos = (math.log2(f) - self.lo) / self.step
        i = int(pos)
        if i >= len(self.points) - 1:
            return 10.0 ** (self.points[-1] / 20.0)
        t = pos - i
        t = t * t * (3.0 - 2.0 * t)
        db = self.points[i] * (1.0 - t) + self.points[i + 1] * t
        return 10.0 ** (db / 20.0)


# --------------------------------------------------------------------------
# Cabinet voicings
#
# res: (Hz, Q, bell dB)      speaker resonance
# box: "closed" or "open"    back construction
# mud: (Hz, Q, dB)           low-mid dip
# body: [(Hz, Q, dB)]        body and presence bells
# cone: [(Hz, Q, depth dB)]  break-up notches
# lp: (Hz, order)            top-end fall
# ripple: dB                 irregularity of the cone
# refl: (ms, gain)           floor / baffle reflection reaching the mic
# room: (dB, ms) or None     faint room tail (level, decay time constant)
# lead: samples of air before the first arrival

CABS = [
    # name, rate, bits, frames, seed, voicing
    ("ARAGONITE", 44100, 24, 11414, 1101, dict(
        res=(98, 2.2, 3.5), box="closed", mud=(420, 1.1, -3.0),
        body=[(1500, 1.4, 2.5), (2700, 1.8, 4.5), (3800, 3.0, 2.0)],
        cone=[(4700, 7.0, 9.0), (2200, 9.0, 4.0)],
        lp=(6200, 6), ripple=1.6, refl=(1.9, 0.22), room=(-34.0, 55.0), lead=14)),
    ("BRONZE I", 48000, 24, 4800, 1201, dict(
        res=(112, 1.5, 2.0), box="open", mud=(520, 0.9, -2.0),
        body=[(1200, 1.2, 2.0), (2400, 1.5, 3.5)],
        cone=[(3900, 6.0, 7.0), (5400, 8.0, 8.0)],
        lp=(5600, 5), ripple=1.4, refl=(1.2, 0.18), room=None, lead=6)),
    ("BRONZE II", 48000, 24, 5353, 1202, dict(
        res=(108, 1.6, 2.5), box="open", mud=(480, 0.8, -1.0),
        body=[(1000, 1.0, 2.5), (2000, 1.4, 2.0)],
        cone=[(3300, 5.0, 6.0), (4600, 7.0, 9.0)],
        lp=(5000, 6), ripple=1.2, refl=(2.4, 0.25), room=None, lead=9)),
    ("CARBIDE I", 48000, 24, 5353, 1301, dict(
        res=(88, 2.6, 4.5), box="closed", mud=(380, 0.9, -5.0),
        body=[(1700, 1.6, 2.0), (3100, 1.6, 5.5), (4300, 4.0, 2.5)],
        cone=[(2500, 8.0, 5.0), (5200, 6.0, 10.0)],
        lp=(6800, 7), ripple=1.5, refl=(0.9, 0.15), room=None, lead=4)),
    ("COBALT I", 48000, 24, 5354, 1401, dict(
        res=(124, 1.7, 3.0), box="open", mud=(600, 1.0, -1.5),
        body=[(1300, 1.3, 3.0), (2800, 1.7, 5.0)],
        cone=[(4100, 7.0, 8.0), (5900, 8.0, 7.0)],
        lp=(6600, 6), ripple=1.7, refl=(1.0, 0.16), room=None, lead=5)),
    ("COBALT II", 48000, 24, 5353, 1402, dict(
        res=(116, 1.8, 3.0), box="open", mud=(560, 1.0, -1.0),
        body=[(1100, 1.2, 3.0), (2300, 1.5, 2.5)],
        cone=[(3600, 6.0, 7.0), (4900, 7.0, 9.0)],
        lp=(5200, 6), ripple=1.5, refl=(1.6, 0.2), room=None, lead=8)),
    ("COBALT III", 48000, 24, 4800, 1403, dict(
        res=(112, 1.8, 3.5), box="open", mud=(450, 0.9, -2.0),
        body=[(900, 1.0, 2.0), (1900, 1.3, 1.5), (3000, 2.0, -2.0)],
        cone=[(3400, 5.0, 6.0), (4400, 6.0, 8.0)],
        lp=(4700, 7), ripple=1.3, refl=(2.7, 0.2), room=None, lead=22)),
    ("COPPER I", 48000, 24, 4800, 1501, dict(
        res=(96, 2.0, 3.0), box="closed", mud=(450, 1.0, -2.5),
        body=[(1600, 1.4, 3.0), (3300, 1.8, 5.0)],
        cone=[(2600, 9.0, 4.0), (5000, 6.0, 9.0)],
        lp=(6400, 6), ripple=1.5, refl=(1.1, 0.17), room=None, lead=5)),
    ("COPPER II", 48000, 24, 4800, 1502, dict(
        res=(94, 1.9, 3.5), box="closed", mud=(400, 0.9, -1.5),
        body=[(1200, 1.1, 2.5), (2600, 1.4, 3.0)],
        cone=[(3800, 6.0, 6.0), (5100, 7.0, 8.0)],
        lp=(5500, 6), ripple=1.3, refl=(2.0, 0.24), room=None, lead=12)),
    ("COPPER III", 48000, 24, 4800, 1503, dict(
        res=(100, 2.1, 3.0), box="closed", mud=(430, 1.0, -2.0),
        body=[(1400, 1.3, 2.5), (2900, 1.6, 4.0), (4000, 3.0, 1.5)],
        cone=[(2300, 8.0, 3.5), (4800, 6.0, 8.0)],
        lp=(6000, 6), ripple=1.6, refl=(0.6, 0.35), room=None, lead=7)),
    ("GRAPHITE I", 48000, 24, 4800, 1601, dict(
        res=(84, 2.4, 4.0), box="closed", mud=(350, 1.0, -2.0),
        body=[(1300, 1.2, 3.5), (2200, 1.4, 4.5), (3500, 2.5, 2.0)],
        cone=[(2900, 8.0, 5.0), (4500, 6.0, 9.0)],
        lp=(5700, 6), ripple=1.6, refl=(1.4, 0.2), room=None, lead=6)),
    ("GRAPHITE II", 48000, 24, 4800, 1602, dict(
        res=(82, 2.3, 4.5), box="closed", mud=(330, 0.9, -1.0),
        body=[(1000, 1.0, 3.0), (1900, 1.3, 3.0)],
        cone=[(3100, 6.0, 7.0), (4200, 6.0, 9.0)],
        lp=(4900, 7), ripple=1.4, refl=(2.2, 0.22), room=None, lead=10)),
    ("IVORY I", 48000, 24, 5353, 1701, dict(
        res=(118, 2.0, 4.0), box="open", mud=(650, 1.0, -2.5),
        body=[(1800, 1.4, 3.5), (3400, 1.8, 5.0)],
        cone=[(4400, 7.0, 7.0), (6200, 8.0, 6.0)],
        lp=(7000, 6), ripple=1.8, refl=(0.8, 0.14), room=None, lead=4)),
    ("IVORY II", 48000, 24, 5354, 1702, dict(
        res=(114, 1.9, 3.5), box="open", mud=(600, 0.9, -1.5),
        body=[(1500, 1.3, 3.0), (2900, 1.6, 3.5)],
        cone=[(3900, 6.0, 7.0), (5500, 7.0, 8.0)],
        lp=(6100, 6), ripple=1.6, refl=(1.7, 0.2), room=None, lead=9)),
    ("LITHIUM I", 48000, 24, 1962, 1801, dict(
        res=(124, 2.0, 3.5), box="closed", mud=(700, 1.1, -2.0),
        body=[(1900, 1.5, 4.0), (3600, 2.0, 4.5)],
        cone=[(4600, 7.0, 8.0), (6300, 8.0, 7.0)],
        lp=(6900, 7), ripple=1.7, refl=(0.5, 0.12), room=None, lead=2)),
    ("LITHIUM II", 44100, 24, 8268, 1802, dict(
        res=(122, 1.7, 2.5), box="closed", mud=(620, 1.0, -1.5),
        body=[(1600, 1.3, 3.5), (3000, 1.8, 3.5)],
        cone=[(4200, 6.0, 7.0), (5800, 7.0, 8.0)],
        lp=(6300, 6), ripple=1.6, refl=(1.3, 0.18), room=(-38.0, 40.0), lead=8)),
    ("LITHIUM III", 44100, 24, 8389, 1803, dict(
        res=(118, 1.6, 2.0), box="closed", mud=(580, 1.0, -1.0),
        body=[(1300, 1.2, 3.0), (2500, 1.5, 3.0)],
        cone=[(3700, 6.0, 7.0), (5100, 7.0, 8.0)],
        lp=(5600, 6), ripple=1.5, refl=(2.1, 0.22), room=(-36.0, 45.0), lead=12)),
    ("OBSIDIAN I", 48000, 24, 4800, 1901, dict(
        res=(86, 2.8, 5.0), box="closed", mud=(360, 1.0, -4.0),
        body=[(1500, 1.3, 2.0), (2800, 1.6, 5.0), (4100, 3.5, 2.0)],
        cone=[(2300, 9.0, 4.0), (5300, 6.0, 10.0)],
        lp=(6600, 7), ripple=1.6, refl=(1.0, 0.16), room=None, lead=5)),
    ("OBSIDIAN II", 44100, 24, 1412, 1902, dict(
        res=(90, 2.5, 4.0), box="closed", mud=(340, 0.9, -2.0),
        body=[(1100, 1.1, 2.5), (2300, 1.4, 3.5)],
        cone=[(3500, 6.0, 6.0), (4700, 6.0, 9.0)],
        lp=(5300, 7), ripple=1.4, refl=(1.5, 0.2), room=None, lead=3)),
    ("OBSIDIAN III", 48000, 24, 4800, 1903, dict(
        res=(88, 2.2, 3.5), box="closed", mud=(320, 0.8, -0.5),
        body=[(900, 1.0, 2.0), (1800, 1.2, 2.5), (3200, 2.0, -1.5)],
        cone=[(3000, 6.0, 6.0), (4300, 6.0, 9.0)],
        lp=(4800, 7), ripple=1.3, refl=(2.9, 0.2), room=None, lead=26)),
    ("STEEL I", 48000, 24, 5353, 2001, dict(
        res=(92, 2.7, 4.5), box="closed", mud=(400, 1.0, -4.5),
        body=[(1800, 1.5, 2.5), (3300, 1.7, 6.0)],
        cone=[(2600, 8.0, 4.0), (5600, 6.0, 9.0)],
        lp=(7000, 7), ripple=1.5, refl=(0.7, 0.14), room=None, lead=3)),
    ("STEEL II", 44100, 16, 16133, 2002, dict(
        res=(94, 2.4, 4.0), box="closed", mud=(420, 1.0, -3.5),
        body=[(1600, 1.4, 2.5), (3000, 1.7, 5.0)],
        cone=[(2400, 8.0, 4.0), (5000, 6.0, 9.0)],
        lp=(6400, 7), ripple=1.5, refl=(1.8, 0.2), room=(-32.0, 70.0), lead=16)),
    ("STEEL III", 44100, 24, 2757, 2003, dict(
        res=(96, 2.5, 4.0), box="closed", mud=(440, 1.1, -4.0),
        body=[(2000, 1.5, 3.0), (3500, 2.0, 5.5)],
        cone=[(2800, 8.0, 4.0), (5700, 6.0, 8.0)],
        lp=(6900, 7), ripple=1.6, refl=(0.9, 0.15), room=None, lead=4)),
    ("TUNGSTEN I", 44100, 24, 1412, 2101, dict(
        res=(80, 2.6, 5.0), box="closed", mud=(300, 0.9, -2.5),
        body=[(1200, 1.2, 2.5), (2500, 1.5, 4.0)],
        cone=[(3300, 7.0, 6.0), (4600, 6.0, 10.0)],
        lp=(5200, 8), ripple=1.4, refl=(1.2, 0.18), room=None, lead=4)),
    ("TUNGSTEN II", 44100, 24, 16579, 2102, dict(
        res=(82, 2.4, 4.5), box="closed", mud=(310, 0.9, -2.0),
        body=[(1100, 1.1, 2.5), (2300, 1.4, 3.5)],
        cone=[(3100, 6.0, 6.0), (4400, 6.0, 9.0)],
        lp=(5000, 8), ripple=1.4, refl=(2.6, 0.24), room=(-33.0, 85.0), lead=18)),
]

# The one file written without the pad byte after its odd-length data chunk.
UNPADDED = "LITHIUM III"


def magnitude(f, fs, v, ripple):
    res_f, res_q, res_db = v["res"]
    g = resonant_highpass(f, res_f, res_q * 0.55)
    g *= bell(f, res_f, res_q, res_db, fs)
    if v["box"] == "closed":
        g *= shelf_low(f, res_f * 1.6, 1.5)
        g *= butter_highpass(f, 38.0, 2)
    else:
        # The back wave of an open cabinet cancels the deep bass and thins
        # the octave above the resonance.
        g *= butter_highpass(f, res_f * 0.6, 2)
        g *= bell(f, res_f * 2.2, 1.2, -2.5, fs)
    m_f, m_q, m_db = v["mud"]
    g *= bell(f, m_f, m_q, m_db, fs)
    for b_f, b_q, b_db in v["body"]:
        g *= bell(f, b_f, b_q, b_db, fs)
    for c_f, c_q, c_db in v["cone"]:
        g *= notch(f, c_f, c_q, c_db, fs)
    lp_f, lp_order = v["lp"]
    g *= butter_lowpass(f, lp_f, lp_order)
    # What is left above the fall is cone noise, not signal.
    g *= butter_lowpass(f, min(lp_f * 2.2, fs * 0.45), 4)
    g *= ripple(f)
    return g


def minimum_phase(mag):
    """Minimum-phase impulse for a full (two-sided) magnitude spectrum."""
    n = len(mag)
    c = [complex(math.log(max(m, 1e-9)), 0.0) for m in mag]
    fft(c, inverse=True)
    folded = [0j] * n
    folded[0] = c[0]
    folded[n // 2] = c[n // 2]
    for i in range(1, n // 2):
        folded[i] = 2.0 * c[i]
    fft(folded)
    spectrum = [cmath.exp(x) for x in folded]
    fft(spectrum, inverse=True)
    return [x.real for x in spectrum]


def convolve(x, y, n):
    """Linear convolution of two sequences whose lengths add up to at most n."""
    a = [complex(s, 0.0) for s in x] + [0j] * (n - len(x))
    b = [complex(s, 0.0) for s in y] + [0j] * (n - len(y))
    fft(a)
    fft(b)
    c = fft([p * q for p, q in zip(a, b)], inverse=True)
    return [z.real for z in c]


def render(name, fs, frames, seed, v):
    rng = random.Random(seed)
    n = 1
    while n < max(2 * frames, 16384):
        n <<= 1
    ripple = Ripple(rng, v["ripple"])
    mag = [0.0] * n
    for k in range(n // 2 + 1):
        f = k * fs / n
        m = magnitude(max(f, 1.0), fs, v, ripple)
        mag[k] = m
        if 0 < k < n // 2:
            mag[n - k] = m
    h = minimum_phase(mag)[:frames]

    # Mic reflection off the floor or the baffle edge.
    d = int(round(v["refl"][0] * 1e-3 * fs))
    g = v["refl"][1]
    h = [h[i] + (g * h[i - d] if i >= d else 0.0) for i in range(frames)]

    # Faint room: decaying noise heard through the same speaker, so it carries
    # the cabinet's own colour instead of a broadband hiss.
    if v["room"] is not None:
        level_db, tau_ms = v["room"]
        tau = tau_ms * 1e-3 * fs
        start = int(0.004 * fs)
        tail = [0.0] * frames
        for i in range(start, frames):
            t = i - start
            onset = min(1.0, t / (0.006 * fs))
            tail[i] = onset * math.exp(-t / tau) * rng.gauss(0.0, 1.0)
        tail = convolve(tail, h, n)[:frames]
        ref = max(abs(s) for s in h)
        amp = ref * 10.0 ** (level_db / 20.0) / max(1e-12, max(abs(s) for s in tail))
        h = [a + amp * b for a, b in zip(h, tail)]

    # Air between speaker and mic.
    lead = v["lead"]
    h = [0.0] * lead + h[: frames - lead]

    # Fade the last fifth so the file ends in silence, not a cut.
    fade = max(16, frames // 5)
    for i in range(frames - fade, frames):
        t = (i - (frames - fade)) / float(fade)
        h[i] *= 0.5 * (1.0 + math.cos(math.pi * t))

    peak = max(abs(s) for s in h)
    return [s * PEAK / peak for s in h]


def quantise(samples, bits, seed):
    rng = random.Random(seed * 7919 + bits)
    full = (1 << (bits - 1)) - 1
    out = []
    for s in samples:
        x = s * full
        if bits == 16:
            x += rng.random() - rng.random()   # TPDF dither
        q = int(math.floor(x + 0.5))
        out.append(max(-full - 1, min(full, q)))
    return out


def pack_samples(ints, bits):
    if bits == 16:
        return struct.pack("<%dh" % len(ints), *ints)
    out = bytearray()
    for q in ints:
        out += struct.pack("<i", q)[:3]
    return bytes(out)


def chunk(cid, body, pad=True):
    out = cid + struct.pack("<I", len(body)) + body
    if pad and len(body) & 1:
        out += b"\x00"
    return out


def info_chunk(name):
    def sub(cid, text):
        data = text.encode("ascii") + b"\x00"
        return chunk(cid, data)
    return chunk(b"LIST", b"INFO" + sub(b"INAM", name) + sub(b"ISFT", "JOXTRAM cabgen"))


def wav_bytes(name, fs, bits, ints):
    block = bits // 8
    fmt = struct.pack("<HHIIHH", 1, 1, fs, fs * block, block, bits)
    data = pack_samples(ints, bits)
    body = (b"WAVE" + chunk(b"fmt ", fmt)
            + chunk(b"data", data, pad=(name != UNPADDED))
            + info_chunk(name))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def band_report(samples, fs):
    n = 1
    while n < max(len(samples), 8192):
        n <<= 1
    a = [complex(s, 0.0) for s in samples] + [0j] * (n - len(samples))
    fft(a)
    def level(lo, hi):
        k0, k1 = int(lo * n / fs), max(int(lo * n / fs) + 1, int(hi * n / fs))
        e = sum(abs(a[k]) ** 2 for k in range(k0, k1)) / (k1 - k0)
        return 10.0 * math.log10(e + 1e-30)
    bands = [(40, 60), (80, 130), (200, 400), (1000, 4000), (5000, 7000), (8000, 10000), (12000, 16000)]
    ref = level(1000, 4000)
    k_lo, k_hi = int(60 * n / fs), int(300 * n / fs)
    k_peak = max(range(k_lo, k_hi), key=lambda k: abs(a[k]))
    return "low peak %3.0f Hz  " % (k_peak * fs / n) + "  ".join("%d-%d:%+.0f" % (lo, hi, level(lo, hi) - ref) for lo, hi in bands)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = os.path.join(root, "Resources", "ir")
    os.makedirs(out_dir, exist_ok=True)
    report = "--report" in sys.argv[1:]
    for name, fs, bits, frames, seed, voicing in CABS:
        samples = render(name, fs, frames, seed, voicing)
        ints = quantise(samples, bits, seed)
        with open(os.path.join(out_dir, name + ".wav"), "wb") as f:
            f.write(wav_bytes(name, fs, bits, ints))
        line = "%-13s %6d Hz %2d bit %6d frames" % (name, fs, bits, frames)
        if report:
            line += "   " + band_report(samples, fs)
        print(line)


if __name__ == "__main__":
    main()
