#!/usr/bin/python3
"""Measures the pitch a rendered note really sounds at.

A sound bank's samples are not all in tune: a sample recorded 40 cents flat
plays 40 cents flat whatever the MIDI note and pitch bend say. The corpus
labels a note by what it sounds like, so each note's sounding pitch is measured
here, independently of Tonvek's detector: one long Hann-windowed FFT over the
sustained middle of the note, the peaks of the first harmonics searched within
a semitone of where the written note puts them, each refined by parabolic
interpolation on the log spectrum, and the fundamental taken as the
amplitude-weighted mean of peak / harmonic number. The written note fixes the
octave, so this cannot make an octave error.

Needs numpy (Debian's python3-numpy, hence /usr/bin/python3).
"""

import math
import sys
import wave

import numpy as np

HARMONICS = 4  # low partials only: piano strings stretch the upper ones sharp
SEARCH_CENTS = 100.0  # a sound bank's own detune stays well inside a semitone
PAD = 8  # zero padding, so the interpolated peak is not coarse


def read_mono(path):
    with wave.open(path, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        if width != 2:
            raise ValueError(f"{path}: expected 16-bit samples")
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
    return data.reshape(-1, channels).mean(axis=1) / 32768.0, rate


def sounding_midi(path, written_midi, start=0.15, end=1.35):
    """The sounding pitch as a fractional MIDI note, or None when no partial
    stands out near the written note."""
    signal, rate = read_mono(path)
    segment = signal[int(start * rate): int(end * rate)]
    if len(segment) < rate // 4 or not np.any(segment):
        return None
    windowed = segment * np.hanning(len(segment))
    size = 1 << int(math.ceil(math.log2(len(segment) * PAD)))
    spectrum = np.abs(np.fft.rfft(windowed, size))
    hz_per_bin = rate / size
    guess = 440.0 * 2.0 ** ((written_midi - 69.0) / 12.0)
    estimates, weights = [], []
    for k in range(1, HARMONICS + 1):
        lo = int(k * guess * 2.0 ** (-SEARCH_CENTS / 1200.0) / hz_per_bin)
        hi = int(k * guess * 2.0 ** (SEARCH_CENTS / 1200.0) / hz_per_bin) + 1
        if hi >= len(spectrum) - 1 or lo < 2:
            break
        peak = lo + int(np.argmax(spectrum[lo:hi]))
        if peak in (lo, hi - 1):
            continue  # the band's edge, not a peak
        a, b, c = np.log(spectrum[peak - 1: peak + 2] + 1e-300)
        offset = 0.5 * (a - c) / (a - 2.0 * b + c)
        estimates.append((peak + offset) * hz_per_bin / k)
        weights.append(spectrum[peak])
    if not estimates:
        return None
    # partials that disagree with the strongest by more than a quarter tone are
    # another note's; leave them out
    strongest = estimates[int(np.argmax(weights))]
    kept = [(e, w) for e, w in zip(estimates, weights) if abs(1200.0 * math.log2(e / strongest)) < 50.0]
    f0 = sum(e * w for e, w in kept) / sum(w for _, w in kept)
    return 69.0 + 12.0 * math.log2(f0 / 440.0)


if __name__ == "__main__":
    for arg in sys.argv[1:]:
        path, midi = arg.rsplit(":", 1)
        print(path, sounding_midi(path, float(midi)))
