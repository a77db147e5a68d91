#!/usr/bin/env python3
"""Runs tonvek-cli detect and tempo over the detection corpus and prints one
accuracy table: per set, material, band, category, sample rate and block size,
split into the development and the held-out part. With --peers, aubio's
yinfft pitch tracker and beat tracker run on the same files for comparison, and
essentia.js's key extractor (four of its key profiles) and RhythmExtractor2013
when node finds essentia.js (scripts/evaluate-detection.sh --peers installs it).

Standard library only (the corpus script needs numpy, this one does not).
Exit status 0; the table is the result.
"""

import argparse
import collections
import concurrent.futures
import csv
import json
import math
import os
import statistics
import subprocess
import sys

IN_BAND = (48, 71)  # "Octaves 3 & 4": C3 ... B4


def read_labels(corpus, set_name):
    path = os.path.join(corpus, set_name, "labels.csv")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return list(csv.DictReader(f))


def run_json(cmd):
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode != 0:
        return {"error": out.stderr.strip()}
    return json.loads(out.stdout)


def with_bank(material, row):
    """The material, naming the sound font when it is not the first one."""
    bank = row.get("bank", "FluidR3_GM")
    return material if bank == "FluidR3_GM" else f"{material} ({bank})"


def cents_error(reported, expected):
    d = reported - expected
    return (d + 50.0) % 100.0 - 50.0


def note_jobs(cli, corpus, rows):
    for row in rows:
        path = os.path.join(corpus, row["file"])
        midi = int(row["midi"])
        for band in ("full", "octaves3-4"):
            if band == "full":
                category = "all notes"
            else:
                category = "in band" if IN_BAND[0] <= midi <= IN_BAND[1] else "out of band"
            yield ("notes", with_bank("single", row), band, category, row, [cli, "detect", path, "--material", "single", "--band", band])


def loop_jobs(cli, corpus, rows):
    for row in rows:
        path = os.path.join(corpus, row["file"])
        for material in ("mix", "auto"):
            for band in ("octaves3-4", "full"):
                yield ("loops", with_bank(material, row), band, row["mode"], row, [cli, "detect", path, "--material", material, "--band", band])


def tempo_jobs(cli, corpus, rows, blocks):
    for row in rows:
        path = os.path.join(corpus, row["file"])
        category = "no beat" if float(row["bpm"]) <= 0 else row["groove"]
        for block in blocks:
            yield ("tempo", with_bank("block %d" % block, row), "-", category, row, [cli, "tempo", path, "--block", str(block)])


def score(job, answer):
    set_name, _, band, category, row, _ = job
    if "error" in answer:
        return {"ok": False, "error": answer["error"]}
    if set_name == "notes":
        pc = int(row["pitch_class"])
        got = answer.get("pitchClass", -1) if answer.get("valid") else -1
        result = {"ok": got == pc, "nothing": got < 0}
        if category == "out of band":
            # right pitch class or nothing found; a confident wrong note is the fault
            result["ok"] = got == pc or got < 0
        if got == pc and answer.get("centsValid"):
            result["cents"] = abs(cents_error(float(answer["cents"]), float(row["cents"])))
        return result
    if set_name == "loops":
        got = answer.get("pitchClass", -1) if answer.get("valid") else -1
        return {"ok": got == int(row["tonic"]), "got": got}
    expected = float(row["bpm"])
    valid = answer.get("valid", True)
    bpm = float(answer.get("bpm", 0.0))
    if expected <= 0:
        return {"ok": not valid, "acc2": not valid}
    if not valid:
        return {"ok": False, "acc2": False}
    acc2 = any(abs(bpm - expected * f) <= 0.04 * expected * f for f in (1, 2, 3, 0.5, 1 / 3))
    return {"ok": abs(bpm - expected) <= 0.04 * expected, "acc2": acc2, "bpm": bpm}


def aubio_pitch(path):
    out = subprocess.run(["aubiopitch", "-i", path, "-p", "yinfft", "-u", "midi"], capture_output=True, text=True)
    lines = [l.split() for l in out.stdout.strip().splitlines()]
    values = [float(l[1]) for l in lines if len(l) == 2 and float(l[1]) > 0]
    if not values:
        return None
    middle = values[len(values) // 5: max(len(values) // 5 + 1, 4 * len(values) // 5)]
    return statistics.median(middle)


def aubio_tempo(path):
    out = subprocess.run(["aubio", "tempo", "-i", path], capture_output=True, text=True)
    text = out.stdout.strip().splitlines()
    for line in text:
        if "bpm" in line:
            try:
                return float(line.split()[0])
            except ValueError:
                pass
    return None


ESSENTIA_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers", "essentia-peers.js")
ESSENTIA_PROFILES = "edma,shaath,krumhansl,temperley"


def essentia(args):
    """The peer script's JSON lines, or None when node or essentia.js is missing."""
    try:
        out = subprocess.run(["node", ESSENTIA_SCRIPT] + args, capture_output=True, text=True)
    except FileNotFoundError:
        return None
    if out.returncode != 0:
        reason = (out.stderr.strip().splitlines() or ["node failed"])[-1]
        print("essentia.js peers skipped: " + reason, file=sys.stderr)
        return None
    return [json.loads(line) for line in out.stdout.splitlines() if line.strip()]


def essentia_results(corpus, loops, tempo):
    results = []
    by_file = {os.path.join(corpus, row["file"]): row for row in loops}
    for answer in essentia(["key", ESSENTIA_PROFILES] + list(by_file)) or []:
        row = by_file[answer["file"]]
        key = ("loops", with_bank("essentia " + answer["profile"], row), "-", row["mode"], row["rate"], row["held_out"])
        results.append((key, {"ok": answer["pitchClass"] == int(row["tonic"])}))
    # RhythmExtractor2013 takes 44.1 kHz audio only
    beats = {os.path.join(corpus, row["file"]): row for row in tempo if float(row["bpm"]) > 0 and row["rate"] == "44100"}
    for answer in essentia(["tempo"] + list(beats)) or []:
        row, bpm = beats[answer["file"]], float(answer["bpm"])
        expected = float(row["bpm"])
        key = ("tempo", with_bank("essentia rhythm", row), "-", row["groove"], row["rate"], row["held_out"])
        acc2 = any(abs(bpm - expected * f) <= 0.04 * expected * f for f in (1, 2, 3, 0.5, 1 / 3))
        results.append((key, {"ok": abs(bpm - expected) <= 0.04 * expected, "acc2": acc2}))
    return results


def peer_results(corpus, notes, loops, tempo):
    results = essentia_results(corpus, loops, tempo)
    for row in notes:
        midi = aubio_pitch(os.path.join(corpus, row["file"]))
        key = ("notes", with_bank("aubio yinfft", row), "-", "all notes", row["rate"], row["held_out"])
        ok = midi is not None and int(round(midi)) % 12 == int(row["pitch_class"])
        r = {"ok": ok}
        if ok:
            r["cents"] = abs(cents_error(100.0 * (midi - round(midi)), float(row["cents"])))
        results.append((key, r))
    for row in tempo:
        expected = float(row["bpm"])
        if expected <= 0:
            continue
        bpm = aubio_tempo(os.path.join(corpus, row["file"]))
        key = ("tempo", with_bank("aubio tempo", row), "-", row["groove"], row["rate"], row["held_out"])
        if bpm is None:
            results.append((key, {"ok": False, "acc2": False}))
            continue
        acc2 = any(abs(bpm - expected * f) <= 0.04 * expected * f for f in (1, 2, 3, 0.5, 1 / 3))
        results.append((key, {"ok": abs(bpm - expected) <= 0.04 * expected, "acc2": acc2}))
    return results


def summarise(results):
    groups = collections.OrderedDict()
    for key, r in results:
        groups.setdefault(key, []).append(r)
    lines = []
    header = f"{'set':6} {'material/peer':30} {'band':11} {'category':16} {'rate':>6} {'part':8} {'n':>4} {'acc %':>7} {'acc2 %':>7} {'med|c|':>7}"
    lines.append(header)
    lines.append("-" * len(header))
    summary = {}
    for key in sorted(groups):
        rs = groups[key]
        n = len(rs)
        acc = 100.0 * sum(r["ok"] for r in rs) / n
        acc2 = ""
        if key[0] == "tempo":
            acc2 = "%.1f" % (100.0 * sum(r.get("acc2", False) for r in rs) / n)
        cents = [r["cents"] for r in rs if "cents" in r]
        med = "%.2f" % statistics.median(cents) if cents else ""
        part = "held-out" if key[5] == "1" else "dev"
        lines.append(f"{key[0]:6} {key[1]:30} {key[2]:11} {key[3]:16} {key[4]:>6} {part:8} {n:>4} {acc:7.1f} {acc2:>7} {med:>7}")
        summary["|".join(key)] = {"n": n, "acc": acc, "acc2": acc2, "median_cents": med}
    return lines, summary


def totals(results):
    """One line per (set, material, band, rate) over every category and part."""
    groups = collections.OrderedDict()
    for key, r in results:
        k = (key[0], key[1], key[2], key[4])
        groups.setdefault(k, []).append(r)
    lines = []
    for k in sorted(groups):
        rs = groups[k]
        n = len(rs)
        acc = 100.0 * sum(r["ok"] for r in rs) / n
        extra = ""
        if k[0] == "tempo":
            extra = " acc2 %.1f %%" % (100.0 * sum(r.get("acc2", False) for r in rs) / n)
        cents = [r["cents"] for r in rs if "cents" in r]
        if cents:
            extra += " median |cents| %.2f" % statistics.median(cents)
        lines.append(f"{k[0]:6} {k[1]:30} {k[2]:11} {k[3]:>6}: {acc:5.1f} % of {n}{extra}")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("corpus")
    parser.add_argument("--out", default=None, help="folder for results.csv and table.txt")
    parser.add_argument("--blocks", default="64,512")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--peers", action="store_true")
    parser.add_argument("--sets", default="notes,loops,tempo")
    args = parser.parse_args()

    sets = args.sets.split(",")
    notes = read_labels(args.corpus, "notes") if "notes" in sets else []
    loops = read_labels(args.corpus, "loops") if "loops" in sets else []
    tempo = read_labels(args.corpus, "tempo") if "tempo" in sets else []
    blocks = [int(b) for b in args.blocks.split(",")]
    jobs = list(note_jobs(args.cli, args.corpus, notes)) + list(loop_jobs(args.cli, args.corpus, loops)) \
        + list(tempo_jobs(args.cli, args.corpus, tempo, blocks))

    results, rows = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, min(args.jobs, 2))) as pool:
        for job, answer in zip(jobs, pool.map(lambda j: run_json(j[5]), jobs)):
            r = score(job, answer)
            row = job[4]
            results.append(((job[0], job[1], job[2], job[3], row["rate"], row["held_out"]), r))
            rows.append({"file": row["file"], "material": job[1], "band": job[2], "category": job[3],
                         "ok": int(r["ok"]), "answer": json.dumps(answer)})
    if args.peers:
        results += peer_results(args.corpus, notes, loops, tempo)

    lines, _ = summarise(results)
    lines += ["", "Totals:"] + totals(results)
    text = "\n".join(lines)
    print(text)
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        with open(os.path.join(args.out, "table.txt"), "w") as f:
            f.write(text + "\n")
        with open(os.path.join(args.out, "results.csv"), "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
            w.writeheader()
            w.writerows(rows)


if __name__ == "__main__":
    main()
