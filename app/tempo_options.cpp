#include "app/tempo_options.h"

#include <cmath>
#include <string_view>

#include "app/option_reader.h"

namespace app {

const char* const kTempoHelp =
    "Usage: ringbeat-tempo [--detector tempogram|live] [--pass-ms MS] [--jobs N | --engine] FILE\n"
    "       ringbeat-tempo --help\n"
    "\n"
    "Finds the tempo of the audio file FILE as fast as the machine allows. FILE plays on a\n"
    "silent device whose clock advances MS milliseconds of audio per pass (default 3.3, as a\n"
    "pass of the visualiser takes), so the same file and MS always give the same result. One\n"
    "thread decodes FILE while N threads compute the spectra of the coming passes; the\n"
    "detector takes them in order.\n"
    "\n"
    "Detectors:\n"
    "  tempogram     the default: the tempo of the music. Onset strength from every pass's\n"
    "                spectrum, its autocorrelation, and the beat period that the half-bar and\n"
    "                bar periods support best, with a preference for tempi near 140 BPM\n"
    "  live          what the visualiser's picture hears: its beat detector (the median of\n"
    "                its bands' onset rates), whole BPM, 0 to 199\n"
    "\n"
    "Standard output is CSV:\n"
    "  seconds,bpm    the header line\n"
    "  0.1,0.0        one row per 100 ms of audio: the audio time in seconds with one decimal,\n"
    "  ...            and the tempo at that time. tempogram: the tempo of the last 6 s or so,\n"
    "  6.1,121.3      one decimal, 0.0 until 6 s of audio have passed and in silence. live:\n"
    "  ...            the detector's tempo in whole BPM (0 until it has found one)\n"
    "  final,120.2    the last line: tempogram: the tempo of the whole file; live: the\n"
    "                 detector's tempo at the end of the file\n"
    "\n"
    "When standard error is a terminal, a progress bar is drawn there.\n"
    "\n"
    "Options:\n"
    "  --detector D  tempogram (default) or live, as above\n"
    "  --pass-ms MS  audio milliseconds per detector pass, 0.01 to 1000\n"
    "  --jobs N      spectrum threads, 1 to 256 (default 4, fewer with fewer than 6 cores)\n"
    "  --engine      play FILE through the visualiser's audio engine instead, pass by pass\n"
    "                on one thread: slower, the same output (a cross-check)\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 on success, 1 when FILE cannot be opened or decoded, 2 on a usage error.\n";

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
    } else if (name == "--engine") {
      if (!reader.flag()) return mistake(reader.error());
      options.throughEngine = true;
    } else {
      return mistake(reader.unknownOption());
    }
  }
  if (options.inputs.empty()) return mistake("no FILE given");
  if (options.inputs.size() > 1) return mistake("only one FILE, please");
  return options;
}

}  // namespace app
