// Two tempo peers from npm for the accuracy table: essentia.js's RhythmExtractor2013
// (multifeature) and music-tempo. Usage: node js_tempo.cjs essentia|music-tempo FILE.wav
// Prints the tempo in BPM. Reads 16-bit PCM WAV (what the table's files are), mixed to mono.
// The packages live in node/ beside this script (the ringbeat_tempo_peers_npm target).
'use strict';
const fs = require('fs');
const path = require('path');

function load(name) {
  return require(require.resolve(name, { paths: [path.join(__dirname, 'node')] }));
}

function readWav(file) {
  const data = fs.readFileSync(file);
  let offset = 12;
  let channels = 1;
  let rateHz = 44100;
  while (offset + 8 <= data.length) {
    const id = data.toString('ascii', offset, offset + 4);
    const size = data.readUInt32LE(offset + 4);
    if (id === 'fmt ') {
      channels = data.readUInt16LE(offset + 10);
      rateHz = data.readUInt32LE(offset + 12);
    } else if (id === 'data') {
      const frames = Math.floor(Math.min(size, data.length - offset - 8) / (2 * channels));
      const mono = new Float32Array(frames);
      for (let i = 0; i < frames; ++i) {
        let sum = 0;
        for (let c = 0; c < channels; ++c) sum += data.readInt16LE(offset + 8 + 2 * (i * channels + c));
        mono[i] = sum / channels / 32768;
      }
      return { mono, rateHz };
    }
    offset += 8 + size + (size & 1);
  }
  throw new Error('no data chunk in ' + file);
}

const [which, file] = process.argv.slice(2);
const { mono } = readWav(file);
if (which === 'essentia') {
  const { Essentia, EssentiaWASM } = load('essentia.js');
  const essentia = new Essentia(EssentiaWASM);
  const result = essentia.RhythmExtractor2013(essentia.arrayToVector(mono), 208, 'multifeature', 40);
  console.log(result.bpm.toFixed(2));
} else if (which === 'music-tempo') {
  const MusicTempo = load('music-tempo');
  console.log(Number(new MusicTempo(mono).tempo).toFixed(2));
} else {
  console.error('usage: node js_tempo.cjs essentia|music-tempo FILE.wav');
  process.exit(2);
}
