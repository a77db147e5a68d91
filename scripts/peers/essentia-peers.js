// Runs essentia.js detectors beside Tonvek's on the detection corpus, for comparison
// only: `node essentia-peers.js key PROFILE[,PROFILE...] FILE...` prints the key
// KeyExtractor finds with each profile, `node essentia-peers.js tempo FILE...` the
// tempo of RhythmExtractor2013 (44.1 kHz files only). One JSON object per line.
// essentia.js comes from npm (scripts/evaluate-detection.sh --peers installs it).
"use strict";
const fs = require("fs");
const { EssentiaWASM, Essentia } = require("essentia.js");

/** 16-bit PCM WAV to mono float samples. */
function readWav(file) {
    const bytes = fs.readFileSync(file);
    let offset = 12, format = null, data = null;
    while (offset + 8 <= bytes.length) {
        const id = bytes.toString("ascii", offset, offset + 4);
        const size = bytes.readUInt32LE(offset + 4);
        if (id === "fmt ")
            format = { channels: bytes.readUInt16LE(offset + 10), rate: bytes.readUInt32LE(offset + 12), bits: bytes.readUInt16LE(offset + 22) };
        if (id === "data")
            data = bytes.subarray(offset + 8, offset + 8 + size);
        offset += 8 + size + (size & 1);
    }
    if (!format || !data || format.bits !== 16)
        throw new Error(file + ": expected 16-bit PCM");
    const frames = data.length / 2 / format.channels;
    const mono = new Float32Array(frames);
    for (let i = 0; i < frames; i++) {
        let sum = 0;
        for (let c = 0; c < format.channels; c++)
            sum += data.readInt16LE((i * format.channels + c) * 2);
        mono[i] = sum / format.channels / 32768;
    }
    return { rate: format.rate, samples: mono };
}

const PITCH_CLASS = { C: 0, "C#": 1, Db: 1, D: 2, "D#": 3, Eb: 3, E: 4, F: 5, "F#": 6, Gb: 6, G: 7, "G#": 8, Ab: 8, A: 9, "A#": 10, Bb: 10, B: 11 };

const essentia = new Essentia(EssentiaWASM);
const [mode, ...rest] = process.argv.slice(2);
if (mode === "key") {
    const [profiles, ...files] = rest;
    for (const file of files) {
        const audio = readWav(file);
        const vector = essentia.arrayToVector(audio.samples);
        for (const profile of profiles.split(",")) {
            // essentia's defaults, with the sample rate of the file
            const key = essentia.KeyExtractor(vector, true, 4096, 4096, 12, 3500, 60, 25, 0.2, profile, audio.rate, 0.0001, 440, "cosine", "hann");
            console.log(JSON.stringify({ file, profile, pitchClass: PITCH_CLASS[key.key] ?? -1, scale: key.scale }));
        }
    }
} else if (mode === "tempo") {
    for (const file of rest) {
        const audio = readWav(file);
        const rhythm = essentia.RhythmExtractor2013(essentia.arrayToVector(audio.samples), 208, "multifeature", 40);
        console.log(JSON.stringify({ file, bpm: rhythm.bpm }));
    }
} else {
    console.error("usage: essentia-peers.js key PROFILES FILE... | tempo FILE...");
    process.exit(2);
}
