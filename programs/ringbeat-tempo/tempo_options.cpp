#include "programs/ringbeat-tempo/tempo_options.h"

#include <cmath>
#include <string_view>

#include "cli/option_reader.h"

namespace tempo_tool {

using cli::OptionReader;

const char* const kTempoHelp =
    "Usage: ringbeat-tempo [OPTION...] FILE\n"
    "       ringbeat-tempo [OPTION...] FILE|FOLDER...\n"
    "       ringbeat-tempo --help\n"
    "\n"
    "Finds the tempo of the audio file FILE, or of every audio file in the FILEs and FOLDERs\n"
    "given, as fast as the machine allows. FILE plays on a silent device whose clock advances\n"
    "MS milliseconds of audio per pass (default 3.3, as a pass of the visualiser takes), so the\n"
    "same file and MS always give the same result. One thread decodes FILE while threads\n"
    "compute the spectra of the coming passes; the detector takes them in order.\n"
    "\n"
    "Detectors:\n"
    "  tempogram     the default: the tempo of the music. Onset strength from every pass's\n"
    "                spectrum, its autocorrelation, and the beat period that the half-bar and\n"
    "                bar periods support best, with a preference for tempi near 140 BPM\n"
    "  live          what the visualiser's picture hears: its beat detector (the median of\n"
    "                its bands' onset rates), whole BPM, 0 to 199\n"
    "\n"
    "For one FILE, standard output is CSV:\n"
    "  seconds,bpm    the header line\n"
    "  0.1,0.0        one row per 100 ms of audio: the audio time in seconds with one decimal,\n"
    "  ...            and the tempo at that time. tempogram: the tempo of the last 6 s or so,\n"
    "  6.1,121.3      one decimal, 0.0 until 6 s of audio have passed and in silence. live:\n"
    "  ...            the detector's tempo in whole BPM (0 until it has found one)\n"
    "  final,120.2    the last line: tempogram: the tempo of the whole file; live: the\n"
    "                 detector's tempo at the end of the file\n"
    "\n"
    "For several inputs, or a FOLDER, standard output is CSV with one row per file:\n"
    "  path,bpm              the header line\n"
    "  music/a.flac,120.2    the file's path and the tempo of the whole file (the final row\n"
    "  \"music/b, c.mp3\",98.0  above); paths quoted as CSV requires\n"
    "\n"
    "A file whose tempogram shows no steady beat (noise, a held tone, speech: its confidence\n"
    "is low) gets no tempo: the bpm field of its final row or its row is empty and standard\n"
    "error says so (tempogram only).\n"
    "Folders are walked recursively, in byte order of the names; rows keep that order and the\n"
    "inputs' order. A byte of a name that is not UTF-8 is written \\xHH and a backslash \\\\.\n"
    "Only files that are audio are analysed: other files in folders are passed over, unless\n"
    "their name says audio (.mp3, .flac, ...); playlists are never followed. Symbolic links are\n"
    "followed only inside the folder named; each file gets one row. A file that fails is\n"
    "named on standard error with the reason, and the others are still done.\n"
    "\n"
    "When standard error is a terminal, a progress bar is drawn there.\n"
    "\n"
    "Options:\n"
    "  --detector D   tempogram (default) or live, as above\n"
    "  --pass-ms MS   audio milliseconds per detector pass, 0.01 to 1000\n"
    "  --jobs N       the cores to use in all, 1 to 256, the decoding, spectra and estimator\n"
    "                 counted (default: the CPUs the tool may use, as its affinity and its\n"
    "                 cgroup's CPU quota allow, up to 6 for one FILE); for several files, a\n"
    "                 file a core. The output is the same for every N\n"
    "  --engine       play each file through the visualiser's audio engine instead (an\n"
    "                 engine a file), pass by pass on one thread: slower, the same output\n"
    "  --min-bpm BPM  fold each tempo into a range by octaves (doubled while below it), so\n"
    "  --max-bpm BPM  half and double tempi come out alike (halved while above): for example\n"
    "                 70 and 140, or 85 and 170. 1 to 1000; with both, the range is at least\n"
    "                 an octave. Default: the detector's own choice\n"
    "  --write-tags   write each file's tempo, as its row gives it, into the file's own tag:\n"
    "                 ID3v2 TBPM (whole BPM) in MP3, WAV and AIFF, Vorbis comment BPM (one\n"
    "                 decimal) in FLAC, Ogg Vorbis and Opus, tmpo (whole) in M4A, APEv2 BPM\n"
    "                 (one decimal) in WavPack. Each file is tagged in a copy beside it,\n"
    "                 checked (same samples, other tags and pictures kept) and renamed over\n"
    "                 it: an interrupted or killed run leaves every file whole. Files with\n"
    "                 several hard links, read-only files and folders are left as they are,\n"
    "                 and so are files of no steady beat\n"
    "  --skip-tagged  leave files whose tag already holds a tempo alone, undecoded; their\n"
    "                 rows give that tempo\n"
    "  --confidence   add a third column, confidence: how strongly one beat dominates the\n"
    "                 file and holds through it, 0 to 1 (three decimals; empty in the rows of\n"
    "                 one FILE but its final row, and in rows from --skip-tagged). Tempi\n"
    "                 above 0.8 are nearly always right; the lowest mean no steady beat\n"
    "  --beats FILE   for one FILE of steady beat, write the time of every beat in seconds\n"
    "                 (three decimals) to FILE as CSV, the header 'seconds' and a row a\n"
    "                 beat, on a grid of one period from the first beat; only the header\n"
    "                 when there is no steady beat\n"
    "  --help         this text\n"
    "\n"
    "With --write-tags or --skip-tagged even one FILE gives the rows of a library.\n"
    "\n"
    "Exit status: 0 on success, 1 when a FILE cannot be opened or decoded (a library: when\n"
    "any input or file failed, or a tag could not be written), 2 on a usage error, 130 when\n"
    "interrupted while writing tags.\n";

namespace {

TempoOptions mistake(std::string message) {
  TempoOptions options;
  options.action = TempoOptions::Action::kUsage;
  options.error = std::move(message);
  return options;
}

}  // namespace

TempoOptions parseTempoOptions(int argc, char* const* argv) {
  TempoOptions options;
  OptionReader reader(argc, argv);
  for (OptionReader::Word word; (word = reader.next()) != OptionReader::Word::kEnd;) {
    if (word == OptionReader::Word::kOperand) {
      options.inputs.emplace_back(reader.operand());
      continue;
    }
    const std::string_view name = reader.name();
    if (name == "--help" || name == "-h") {
      if (!reader.flag()) return mistake(reader.error());
      options.action = TempoOptions::Action::kHelp;
      return options;
    } else if (name == "--pass-ms") {
      const std::optional<double> ms = reader.number(0.01, 1000.0, "milliseconds");
      if (!ms) return mistake(reader.error());
      options.passPeriod = std::chrono::nanoseconds(std::llround(*ms * 1e6));
    } else if (name == "--jobs") {
      const std::optional<long> jobs = reader.wholeNumber(1, 256, "a thread count");
      if (!jobs) return mistake(reader.error());
      options.jobs = static_cast<int>(*jobs);
    } else if (name == "--detector") {
      const std::optional<std::string_view> detector = reader.value();
      if (!detector) return mistake(reader.error());
      if (*detector == "tempogram") {
        options.detector = TempoOptions::Detector::kTempogram;
      } else if (*detector == "live") {
        options.detector = TempoOptions::Detector::kLive;
      } else {
        return mistake("--detector takes tempogram or live, not '" + std::string(*detector) + "'");
      }
    } else if (name == "--min-bpm" || name == "--max-bpm") {
      const std::optional<double> bpm = reader.number(1.0, 1000.0, "a tempo in BPM");
      if (!bpm) return mistake(reader.error());
      (name == "--min-bpm" ? options.minBpm : options.maxBpm) = *bpm;
    } else if (name == "--write-tags" || name == "--skip-tagged") {
      if (!reader.flag()) return mistake(reader.error());
      (name == "--write-tags" ? options.writeTags : options.skipTagged) = true;
    } else if (name == "--confidence") {
      if (!reader.flag()) return mistake(reader.error());
      options.confidence = true;
    } else if (name == "--beats") {
      const std::optional<std::string_view> file = reader.value();
      if (!file) return mistake(reader.error());
      if (file->empty()) return mistake("--beats needs a file name");
      options.beatsFile = std::string(*file);
    } else if (name == "--engine") {
      if (!reader.flag()) return mistake(reader.error());
      options.throughEngine = true;
    } else {
      return mistake(reader.unknownOption());
    }
  }
  if (options.inputs.empty()) return mistake("no FILE given");
  if (options.minBpm > 0.0 && options.maxBpm > 0.0 && options.maxBpm < 2.0 * options.minBpm) {
    return mistake("--max-bpm must be at least twice --min-bpm, so that every tempo has an "
                   "octave in the range");
  }
  const bool live = options.detector == TempoOptions::Detector::kLive;
  if (live && options.confidence) return mistake("--confidence needs the tempogram detector");
  if (live && !options.beatsFile.empty()) return mistake("--beats needs the tempogram detector");
  if (!options.beatsFile.empty() &&
      (options.inputs.size() != 1 || options.writeTags || options.skipTagged)) {
    return mistake("--beats takes one FILE, without --write-tags or --skip-tagged");
  }
  return options;
}

}  // namespace tempo_tool
