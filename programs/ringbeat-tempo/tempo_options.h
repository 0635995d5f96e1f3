#pragma once
// ringbeat-tempo's command line, read into its options: pure, touches nothing but its result.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tempo_tool {

extern const char* const kTempoHelp;

struct TempoOptions {
  enum class Action {
    kRun,    // find the tempo of inputs
    kHelp,   // --help: kTempoHelp on stdout, exit 0
    kUsage,  // a mistake: error on stderr, exit 2, nothing opened
  };
  enum class Detector { kTempogram, kLive };

  Action action = Action::kRun;
  std::string error;  // kUsage: what was wrong ("--jobs needs a value")

  Detector detector = Detector::kTempogram;
  // Audio time between two detector passes; nullopt: the analysis' own (kOfflinePassPeriod).
  std::optional<std::chrono::nanoseconds> passPeriod;
  // --jobs N, 1..256: the cores the tool uses in all; nullopt: as suits the machine.
  std::optional<int> jobs;
  // --engine: one file at a time through the audio engine, pass by pass (a cross-check).
  bool throughEngine = false;
  // --min-bpm / --max-bpm: the range the answer is folded into by octaves; 0: no bound.
  // When both are set, maxBpm >= 2 x minBpm, so every tempo has an octave inside.
  double minBpm = 0.0;
  double maxBpm = 0.0;
  // --write-tags: the tempo written into each file's own tag (tag_writer.h), safely.
  bool writeTags = false;
  // --skip-tagged: a file whose tag already holds a tempo is left alone, undecoded.
  bool skipTagged = false;
  // --confidence: each answer's confidence (0..1) as a third CSV column. tempogram only.
  bool confidence = false;
  // --beats FILE: every beat's time written to FILE as CSV (one FILE only, tempogram only);
  // empty: none.
  std::string beatsFile;
  // The files and folders named, as the command line's bytes, in their order. At least one
  // for kRun.
  std::vector<std::string> inputs;
};

// Options: --help/-h, --detector D (tempogram|live), --pass-ms MS (0.01..1000), --jobs N
// (1..256), --engine, --min-bpm B and --max-bpm B (1..1000), --write-tags, --skip-tagged,
// --confidence, --beats FILE, each also as --name=VALUE, "--"
// before names that start with '-'. --help ends the reading (the words after it are not looked
// at); a mistake before it is reported instead. No input, an unknown option, a bad value, a
// range narrower than an octave, --confidence or --beats with the live detector, and --beats
// with a library run's options (--write-tags, --skip-tagged, several inputs) are mistakes
// (kUsage); a folder given with --beats is found out when it is opened.
TempoOptions parseTempoOptions(int argc, char* const* argv);

}  // namespace tempo_tool
