#!/usr/bin/python3
"""Writes the detection corpus: MIDI written here, rendered with fluidsynth and
two General MIDI sound fonts, cut into labelled WAV files.

Three sets, each rendered at every requested sample rate with both sound fonts:
  notes/  single instrument notes C2 ... C6 with a known detune (pitch bend)
  loops/  4-bar chord progressions with bass and drums in all 24 keys
  tempo/  drum-and-bass loops 70 ... 180 BPM in several grooves, plus a few
          held tones without a beat

Each set is one long MIDI file per sample rate (so the sound font loads once),
cut afterwards at the known item boundaries. labels.csv beside the audio names
every file with what it should be detected as. Items are split into a
development part and a held-out part by instrument family, so a rule tuned on
one can be checked on the other.

A single note is labelled by the pitch it sounds at. The sound bank's samples
are not all in tune (up to 25 cents off here), so the notes are rendered twice:
once to measure each sample's own tuning (scripts/sounding_pitch.py), then with
a pitch bend that puts the note at its drawn detune. The label is the detune
measured on the final render, and the bend and the bank's offset are kept
beside it.

Needs numpy (Debian's python3-numpy). Deterministic: the same seed gives the
same corpus.
"""

import argparse
import csv
import os
import random
import shutil
import struct
import subprocess
import sys
import wave

from sounding_pitch import sounding_midi

# Two General MIDI banks from Debian, so that a rule tuned to one bank's samples shows up
# on the other: FluidR3 (large, multi-sampled) and TimGM6mb (small, few samples per
# instrument).
SOUND_FONTS = {"FluidR3_GM": "/usr/share/sounds/sf2/FluidR3_GM.sf2", "TimGM6mb": "/usr/share/sounds/sf2/TimGM6mb.sf2"}
FIRST_BANK = "FluidR3_GM"
TICKS = 480  # per quarter note
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]

# (GM program, name, lowest MIDI note, highest MIDI note, held-out?)
NOTE_INSTRUMENTS = [
    (0, "piano", 36, 84, False),
    (24, "nylon-guitar", 40, 84, False),
    (40, "violin", 55, 84, False),
    (42, "cello", 36, 72, False),
    (73, "flute", 60, 84, False),
    (19, "church-organ", 36, 84, False),
    (33, "finger-bass", 28, 55, False),
    (54, "synth-voice", 48, 79, False),
    # held out: other sounds of the same families
    (4, "e-piano", 36, 84, True),
    (71, "clarinet", 50, 84, True),
    (52, "choir-aahs", 48, 79, True),
    (32, "acoustic-bass", 28, 55, True),
]

# Progressions as (scale degree in semitones above the tonic, chord quality).
# Qualities: M major, m minor, 7 dominant seventh, m7 minor seventh.
PROGRESSIONS = {
    "I-IV-V-I": ("major", [(0, "M"), (5, "M"), (7, "M"), (0, "M")]),
    "I-V-vi-IV": ("major", [(0, "M"), (7, "M"), (9, "m"), (5, "M")]),
    "ii-V-I": ("major", [(2, "m7"), (7, "7"), (0, "M"), (0, "M")]),
    "i-iv-v-i": ("minor", [(0, "m"), (5, "m"), (7, "m"), (0, "m")]),
    "i-VI-III-VII": ("minor", [(0, "m"), (8, "M"), (3, "M"), (10, "M")]),
    "i-iv-V-i": ("minor", [(0, "m"), (5, "m"), (7, "7"), (0, "m")]),
    "dorian-vamp": ("minor", [(0, "m7"), (5, "7"), (0, "m7"), (5, "7")]),
    "mixolydian-vamp": ("major", [(0, "M"), (10, "M"), (0, "M"), (10, "M")]),
}
CHORD_TONES = {"M": [0, 4, 7], "m": [0, 3, 7], "7": [0, 4, 7, 10], "m7": [0, 3, 7, 10]}

# (chord program, bass program, name, held-out?)
LOOP_BANDS = [
    (0, 33, "piano+finger-bass", False),
    (48, 32, "strings+acoustic-bass", False),
    (16, 38, "organ+synth-bass", False),
    (4, 34, "e-piano+pick-bass", True),
    (25, 35, "guitar+fretless", True),
    (89, 39, "pad+synth-bass-2", True),
]

KICK, SNARE, HAT, OPEN_HAT, RIM = 36, 38, 42, 46, 37


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(out))


def write_midi(path, events, bpm=120.0):
    """events: (tick, bytes) pairs on one track."""
    events = sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90))
    data = bytearray()
    tempo = int(round(60_000_000 / bpm))
    data += b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big")
    now = 0
    for tick, message in events:
        data += varlen(tick - now) + message
        now = tick
    data += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS))
        f.write(b"MTrk" + struct.pack(">I", len(data)) + bytes(data))


def note(events, channel, tick, length, key, velocity):
    events.append((tick, bytes([0x90 | channel, key, velocity])))
    events.append((tick + length, bytes([0x80 | channel, key, 0])))


def setup(events, tick, channel, program, bend_cents=0.0):
    events.append((tick, bytes([0xC0 | channel, program])))
    events.append((tick, bytes([0xB0 | channel, 7, 110])))  # channel volume
    bend = int(round(8192 + bend_cents / 200.0 * 8192))
    bend = max(0, min(16383, bend))
    events.append((tick, bytes([0xE0 | channel, bend & 0x7F, bend >> 7])))


def render(midi, wav, rate, bank):
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-R", "0", "-C", "0", "-r", str(rate),
                    "-F", wav, SOUND_FONTS[bank], midi], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def cut(source, pieces):
    """pieces: (path, start seconds, length seconds)."""
    with wave.open(source, "rb") as w:
        rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
        frames = w.readframes(w.getnframes())
    step = channels * width
    for path, start, length in pieces:
        a = int(start * rate) * step
        b = a + int(length * rate) * step
        with wave.open(path, "wb") as out:
            out.setnchannels(channels)
            out.setsampwidth(width)
            out.setframerate(rate)
            out.writeframes(frames[a:b])
    os.remove(source)


# ---------------------------------------------------------------------------
def single_notes(rng, slice_only, bank_cents=None):
    """(events, items); items carry their start time in seconds at 120 BPM.
    bank_cents: per item, how far the sound bank's sample sounds from the note
    it is played as; the bend makes up for it."""
    events, items = [], []
    hold, gap = 1.5, 1.0
    t = 0.5
    instruments = NOTE_INSTRUMENTS[::3] if slice_only else NOTE_INSTRUMENTS
    for program, name, low, high, held in instruments:
        span = list(range(max(low, 36), min(high, 84) + 1))
        count = 3 if slice_only else 10
        keys = sorted(rng.sample(span, min(count, len(span))))
        for key in keys:
            channel = len(items) % 9  # never the drum channel
            cents = round(rng.uniform(-35.0, 35.0), 1)
            bend = cents - (bank_cents[len(items)] if bank_cents else 0.0)
            tick = int(t * 2 * TICKS)
            setup(events, max(tick - TICKS // 4, 0), channel, program, bend)
            note(events, channel, tick, int(hold * 2 * TICKS), key, rng.randint(80, 112))
            items.append({"name": f"{name}-{NAMES[key % 12]}{key // 12 - 1}-{key}", "start": t, "length": hold,
                          "midi": key, "pitch_class": key % 12, "cents": cents, "bend": round(bend, 2),
                          "instrument": name, "held_out": int(held)})
            t += hold + gap
    return events, items, 120.0


def voicing(rng, tonic_midi, degree, quality, style):
    root = tonic_midi + degree
    tones = [root + i for i in CHORD_TONES[quality]]
    if style == 1:  # first inversion
        tones = tones[1:] + [tones[0] + 12]
    elif style == 2:  # open: root low, rest up an octave
        tones = [tones[0]] + [x + 12 for x in tones[1:]]
    while min(tones) < 52:
        tones = [x + 12 for x in tones]
    while max(tones) > 79:
        tones = [x - 12 for x in tones]
    return tones


def drum_bar(events, tick, bar_ticks, groove, rng, velocity=1.0):
    beat = bar_ticks // 4
    eighth = beat // 2
    sixteenth = beat // 4

    def hit(key, at, vel):
        note(events, 9, tick + at, sixteenth, key, max(1, min(127, int(vel * velocity))))

    if groove == "straight":
        for b in range(4):
            hit(KICK if b % 2 == 0 else SNARE, b * beat, 105)
        for e in range(8):
            hit(HAT, e * eighth, 70 if e % 2 == 0 else 55)
    elif groove == "offbeat":
        for b in range(4):
            hit(KICK, b * beat, 110)
            hit(OPEN_HAT, b * beat + eighth, 55)
        hit(SNARE, beat, 80)
        hit(SNARE, 3 * beat, 80)
    elif groove == "syncopated":
        for at in (0, 3 * sixteenth, 2 * beat + eighth):
            hit(KICK, at, 108)
        hit(SNARE, beat, 100)
        hit(SNARE, 3 * beat, 100)
        for s in range(16):
            hit(HAT, s * sixteenth, 60 if s % 4 == 0 else 40)
    elif groove == "halftime":
        hit(KICK, 0, 110)
        hit(KICK, 3 * eighth + beat, 90)
        hit(SNARE, 2 * beat, 105)
        for e in range(8):
            hit(HAT, e * eighth, 62 if e % 2 == 0 else 48)
    elif groove == "shuffle":
        triplet = beat // 3
        for b in range(4):
            hit(KICK if b % 2 == 0 else SNARE, b * beat, 100)
            hit(HAT, b * beat, 65)
            hit(HAT, b * beat + 2 * triplet, 50)


def loops(rng, slice_only):
    events, items = [], []
    bpm = 120.0
    bar_ticks = 4 * TICKS
    seconds_per_bar = 2.0
    bars_per_loop = 4
    t_bar = 0
    prog_names = list(PROGRESSIONS)
    grooves = ["straight", "syncopated", "offbeat", "halftime", "shuffle"]
    bands = LOOP_BANDS
    keys = list(range(12))
    plan = []
    for variant in range(2):
        for mode in ("major", "minor"):
            for tonic in keys:
                plan.append((variant, mode, tonic))
    if slice_only:
        plan = plan[::6]
    for n, (variant, mode, tonic) in enumerate(plan):
        names = [p for p in prog_names if PROGRESSIONS[p][0] == mode]
        prog = names[(tonic + 3 * variant) % len(names)]
        band = bands[(tonic + variant * 3) % len(bands)] if not slice_only else bands[n % len(bands)]
        chord_prog, bass_prog, band_name, held = band
        groove = grooves[(tonic + variant) % len(grooves)]
        style = rng.randrange(3)
        tonic_midi = 48 + tonic
        start_tick = t_bar * bar_ticks
        setup(events, max(start_tick - TICKS // 4, 0), 0, chord_prog)
        setup(events, max(start_tick - TICKS // 4, 0), 1, bass_prog)
        for bar, (degree, quality) in enumerate(PROGRESSIONS[prog][1]):
            tick = start_tick + bar * bar_ticks
            for key in voicing(rng, tonic_midi, degree, quality, style):
                note(events, 0, tick, bar_ticks - 30, key, 72)
            bass_root = 36 + (tonic + degree) % 12
            if bass_root > 47:
                bass_root -= 12
            fifth = bass_root + 7
            # root on the beat, a fifth or octave passing note
            for b, key in enumerate([bass_root, bass_root, fifth if bar % 2 else bass_root + 12, bass_root]):
                note(events, 1, tick + b * TICKS, TICKS - 40, key, 96 if b == 0 else 84)
            drum_bar(events, tick, bar_ticks, groove, rng, 0.9)
        items.append({"name": f"{NAMES[tonic]}-{mode}-{prog}-{band_name}", "start": t_bar * seconds_per_bar,
                      "length": bars_per_loop * seconds_per_bar, "tonic": tonic, "mode": mode, "progression": prog,
                      "instruments": band_name, "groove": groove, "held_out": int(held)})
        t_bar += bars_per_loop + 1  # one silent bar lets the tails die away
    return events, items, bpm


def tempo_loops(rng, slice_only):
    """Rendered at a fixed MIDI tempo of 60 BPM (one tick = one 480th of a
    second) so that loops of any tempo can sit in one file."""
    events, items = [], []
    grooves = ["straight", "offbeat", "syncopated", "halftime", "shuffle"]
    count = 8 if slice_only else 40
    tempos = [round(70 + (180 - 70) * (i + rng.random()) / count, 1) for i in range(count)]
    rng.shuffle(tempos)
    t = 0.5
    length = 12.0
    for n, bpm in enumerate(tempos):
        groove = grooves[n % len(grooves)]
        band = LOOP_BANDS[n % len(LOOP_BANDS)]
        tonic = rng.randrange(12)
        bar_seconds = 240.0 / bpm
        bar_ticks_f = bar_seconds * TICKS  # ticks per bar at 60 BPM
        start_tick = int(t * TICKS)
        setup(events, max(start_tick - TICKS // 4, 0), 0, band[0])
        setup(events, max(start_tick - TICKS // 4, 0), 1, band[1])
        bars = int(length / bar_seconds) + 1
        prog = PROGRESSIONS["I-V-vi-IV"][1]
        for bar in range(bars):
            tick = start_tick + int(round(bar * bar_ticks_f))
            bt = int(round(bar_ticks_f))
            # the groove owns the rhythm; chords sustain, bass follows the kick
            degree, quality = prog[bar % 4]
            for key in voicing(rng, 48 + tonic, degree, quality, 0):
                note(events, 0, tick, bt - 20, key, 50)
            bass = 36 + (tonic + degree) % 12
            note(events, 1, tick, bt // 4, bass, 90)
            note(events, 1, tick + bt // 2, bt // 4, bass, 80)
            drum_bar(events, tick, bt, groove, rng)
        items.append({"name": f"{bpm:.1f}bpm-{groove}", "start": t, "length": length, "bpm": bpm,
                      "groove": groove, "held_out": int(band[3])})
        t += length + 1.5
    # held tones: no beat at all
    # organ, strings, pad, choir, electric piano, slow strings: swells, vibrato and tremolo
    held = [(19, 57), (48, 50), (89, 60), (52, 64), (4, 55), (50, 48)]
    for n, (program, key) in enumerate(held[1::4] if slice_only else held):
        tick = int(t * TICKS)
        setup(events, max(tick - TICKS // 4, 0), 2, program)
        note(events, 2, tick, int(length * TICKS), key, 90)
        items.append({"name": f"held-tone-{n}", "start": t, "length": length, "bpm": 0.0, "groove": "none",
                      "held_out": 0})
        t += length + 1.5
    return events, items, 60.0


SETS = {"notes": single_notes, "loops": loops, "tempo": tempo_loops}


def render_items(folder, events, items, bpm, rates, bank):
    """Renders one long file per rate with the bank and cuts it into the items;
    returns the label rows. Files of the first bank carry no bank in their name."""
    os.makedirs(folder, exist_ok=True)
    midi = os.path.join(folder, f"all-{bank}.mid")
    write_midi(midi, events, bpm)
    tag = "" if bank == FIRST_BANK else f"-{bank}"
    rows = []
    for rate in rates:
        long_wav = os.path.join(folder, f"all-{bank}-{rate}.wav")
        render(midi, long_wav, rate, bank)
        pieces = []
        for item in items:
            path = os.path.join(folder, f"{item['name']}{tag}-{rate}.wav")
            pieces.append((path, item["start"], item["length"]))
            row = {k: v for k, v in item.items() if k not in ("start", "length")}
            row.update({"file": os.path.relpath(path, os.path.dirname(folder)), "rate": rate, "bank": bank})
            rows.append(row)
        cut(long_wav, pieces)
    return rows


def measured_notes(out, seed, slice_only, rates, bank):
    """Single notes whose labels are the pitch they sound at."""
    probe = os.path.join(out, f"notes-tuning-probe-{bank}")
    events, items, bpm = single_notes(random.Random(f"{seed}-notes"), slice_only)
    probe_rows = render_items(probe, events, items, bpm, [44100], bank)
    offsets = []
    for item, row in zip(items, probe_rows):
        sounding = sounding_midi(os.path.join(out, row["file"]), item["midi"] + item["bend"] / 100.0)
        offsets.append(0.0 if sounding is None else 100.0 * (sounding - item["midi"]) - item["bend"])
    shutil.rmtree(probe)

    events, items, bpm = single_notes(random.Random(f"{seed}-notes"), slice_only, offsets)
    rows = render_items(os.path.join(out, "notes"), events, items, bpm, rates, bank)
    unmeasured = 0
    for row, offset in zip(rows, offsets * len(rates)):
        row["bank_cents"] = round(offset, 2)
        sounding = sounding_midi(os.path.join(out, row["file"]), row["midi"] + row["cents"] / 100.0)
        if sounding is None:
            unmeasured += 1
            continue
        nearest = int(round(sounding))
        row.update({"midi": nearest, "pitch_class": nearest % 12, "cents": round(100.0 * (sounding - nearest), 2)})
    if unmeasured:
        print(f"notes: {unmeasured} files keep their written pitch (no clear partial)", file=sys.stderr)
    return items, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", help="output folder (inside the build tree)")
    parser.add_argument("--rates", default="44100,48000,96000")
    parser.add_argument("--sets", default="notes,loops,tempo")
    parser.add_argument("--slice", action="store_true", help="a small fast subset for the test suite")
    parser.add_argument("--seed", type=int, default=11)
    args = parser.parse_args()
    # the slice stays small: the first bank only
    banks = [FIRST_BANK] if args.slice else list(SOUND_FONTS)
    for bank in banks:
        if not os.path.exists(SOUND_FONTS[bank]):
            sys.exit(f"missing {SOUND_FONTS[bank]}: run scripts/install-deps.sh")
    rates = [int(r) for r in args.rates.split(",")]
    for set_name in args.sets.split(","):
        folder = os.path.join(args.out, set_name)
        rows = []
        for bank in banks:
            if set_name == "notes":
                items, bank_rows = measured_notes(args.out, args.seed, args.slice, rates, bank)
            else:
                events, items, bpm = SETS[set_name](random.Random(f"{args.seed}-{set_name}"), args.slice)
                bank_rows = render_items(folder, events, items, bpm, rates, bank)
            rows += bank_rows
        with open(os.path.join(folder, "labels.csv"), "w", newline="") as f:
            writer = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
            writer.writeheader()
            writer.writerows(rows)
        print(f"{set_name}: {len(rows)} files", file=sys.stderr)


if __name__ == "__main__":
    main()
