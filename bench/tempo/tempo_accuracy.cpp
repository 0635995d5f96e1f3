// How often tempo tools get the tempo right: ringbeat-tempo and the peers a user would pick
// instead, on the same files, scored as Acc1 (within 4 % of the known tempo) and Acc2 (within
// 4 % of it or of x2, x3, x1/2, x1/3), per kind of track, with the misses sorted by ratio.
//
// The generated set (tests/support/generated_tracks.h: a fixed seed, made at run time) is written
// as WAV files to a folder of its own; --list adds files of known tempo ("PATH BPM" per line,
// e.g. tracker modules rendered by ringbeat_module_render). Each tool runs once per file as a
// child process, a few at a time; a tool that is not installed is left out with a note.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/click_track.h"
#include "bench/tempo/foreign_tracks.h"
#include "tests/support/generated_tracks.h"

namespace {

struct Item {
  std::string path;
  std::string kind;
  std::string set;  // the kinds of a set add up to a row of their own
  double bpm;
};

struct Tool {
  std::string name;
  // Shell command with {} for the quoted file; prints the tempo somewhere in its output.
  std::string command;
  // Reads the tempo from the command's output; <= 0 when there is none.
  double (*parse)(const std::string& output);
  // Reads the confidence from the same output; null for tools that give none.
  double (*parseConfidence)(const std::string& output) = nullptr;
};

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string run(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      output.append(buffer, got);
    }
    ::pclose(pipe);
  }
  return output;
}

// The number after the last "final," line (ringbeat-tempo).
double parseFinal(const std::string& output) {
  const std::size_t at = output.rfind("final,");
  return at == std::string::npos ? 0.0 : std::atof(output.c_str() + at + 6);
}

// The confidence after the tempo in "final,BPM,CONFIDENCE" (ringbeat-tempo --confidence; the
// tempo is empty when there is no steady beat); -1 when there is none.
double parseFinalConfidence(const std::string& output) {
  const std::size_t at = output.rfind("final,");
  if (at == std::string::npos) return -1.0;
  const std::size_t comma = output.find(',', at + 6);
  return comma == std::string::npos ? -1.0 : std::atof(output.c_str() + comma + 1);
}

// The last number in the output that is followed by "bpm" (aubio) or stands alone (bpm).
double parseLastNumber(const std::string& output) {
  double last = 0.0;
  std::istringstream words(output);
  for (std::string word; words >> word;) {
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0') last = value;
  }
  return last;
}

// soundstretch: "Detected BPM rate 120.0".
double parseSoundstretch(const std::string& output) {
  const std::size_t at = output.find("Detected BPM rate");
  return at == std::string::npos ? 0.0 : std::atof(output.c_str() + at + 17);
}

bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string folderOf(const char* argv0) {
  return std::filesystem::absolute(argv0).parent_path().string();
}

enum Verdict { kAcc1, kDouble, kHalf, kThreeHalves, kTwoThirds, kTriple, kThird, kOther, kNone };
constexpr const char* kVerdictNames[] = {"ok", "x2", "x1/2", "x3/2", "x2/3", "x3", "x1/3",
                                         "other", "none"};

Verdict judge(double estimate, double truth) {
  if (!(estimate > 0.0)) return kNone;
  auto near = [&](double ratio) { return std::abs(estimate - ratio * truth) <= 0.04 * ratio * truth; };
  if (near(1.0)) return kAcc1;
  if (near(2.0)) return kDouble;
  if (near(0.5)) return kHalf;
  if (near(1.5)) return kThreeHalves;
  if (near(2.0 / 3.0)) return kTwoThirds;
  if (near(3.0)) return kTriple;
  if (near(1.0 / 3.0)) return kThird;
  return kOther;
}
bool acc2(Verdict v) { return v == kAcc1 || v == kDouble || v == kHalf || v == kTriple || v == kThird; }

}  // namespace

int main(int argc, char** argv) {
  int perKind = 12;
  double seconds = 30.0;
  std::string toolFilter;
  std::string listFile;
  std::string estimatesFile;
  std::string beforeTool;
  std::string keepFolder;
  std::string calibrationFile;
  std::string generators = "own,foreign";
  bool verbose = false;
  int jobs = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--per-kind") perKind = std::atoi(value().c_str());
    else if (arg == "--seconds") seconds = std::atof(value().c_str());
    else if (arg == "--tools") toolFilter = "," + value() + ",";
    else if (arg == "--list") listFile = value();
    else if (arg == "--generated") generators = value();
    else if (arg == "--no-generated") generators.clear();
    else if (arg == "--before") beforeTool = value();
    else if (arg == "--estimates") estimatesFile = value();
    else if (arg == "--keep") keepFolder = value();
    else if (arg == "--calibration") calibrationFile = value();
    else if (arg == "--jobs") jobs = std::max(1, std::atoi(value().c_str()));
    else if (arg == "--verbose") verbose = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--per-kind N] [--seconds S] [--tools a,b] [--list FILE] "
                   "[--generated own,foreign | --no-generated] [--before RINGBEAT_TEMPO] "
                   "[--estimates FILE] [--keep FOLDER] [--calibration FILE] [--jobs N] [--verbose]\n", argv[0]);
      return 2;
    }
  }
  const bool own = ("," + generators + ",").find(",own,") != std::string::npos;
  const bool foreign = ("," + generators + ",").find(",foreign,") != std::string::npos;

  // --keep: the generated files are written there and left for other tools.
  const std::filesystem::path folder =
      !keepFolder.empty() ? std::filesystem::path(keepFolder)
                          : std::filesystem::temp_directory_path() /
                                ("ringbeat-tempo-accuracy-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<Item> items;
  int index = 0;
  if (own) {
    for (const test_support::TrackSpec& spec : test_support::generatedSet(perKind, seconds)) {
      const auto path = folder / (std::to_string(index++) + ".wav");
      const std::vector<float> samples = test_support::renderTrack(spec, 44100);
      if (!test_support::writeWav16(path, 44100, 1, test_support::toPcm16(samples))) return 1;
      items.push_back({path.string(), test_support::kindName(spec.kind), "own-generator", spec.bpm});
    }
  }
  if (foreign) {
    for (const bench::foreign::Spec& spec : bench::foreign::trackSet(perKind, seconds)) {
      const auto path = folder / (std::to_string(index++) + ".wav");
      const std::vector<float> samples = bench::foreign::render(spec, 44100);
      if (!test_support::writeWav16(path, 44100, 1, test_support::toPcm16(samples))) return 1;
      items.push_back({path.string(), std::string("foreign/") + bench::foreign::styleName(spec.style),
                       "foreign-generator", spec.bpm});
    }
  }
  if (!keepFolder.empty()) {
    // The kept files as --list reads them.
    std::ofstream kept(folder / "generated.txt");
    for (const Item& item : items) kept << item.path << " " << item.bpm << " " << item.set << "\n";
  }
  if (!listFile.empty()) {
    // "PATH BPM [SET]" per line; a line whose third field is "changes" (ringbeat_module_render's
    // mark) has no one tempo and is left out, as is one of BPM 0 unless estimates are asked for.
    std::ifstream list(listFile);
    for (std::string line; std::getline(list, line);) {
      std::istringstream fields(line);
      std::string path, set = "real";
      double bpm = 0.0;
      if (!(fields >> path >> bpm)) continue;
      fields >> set;
      if (set == "changes" || (bpm <= 0.0 && estimatesFile.empty())) {
        std::printf("# %s: %s, left out\n", path.c_str(), set == "changes" ? "changes" : "no reference");
        continue;
      }
      items.push_back({path, set, set, bpm});
    }
  }

  const std::string here = folderOf(argv[0]);
  std::vector<Tool> tools = {
      {"ringbeat-tempo", shellQuoted(RINGBEAT_TEMPO_TOOL) + " --confidence {} 2>/dev/null", parseFinal,
       parseFinalConfidence},
      {"ringbeat-live", shellQuoted(RINGBEAT_TEMPO_TOOL) + " --detector live {}", parseFinal},
      {"aubio", "aubio tempo {} 2>/dev/null", parseLastNumber},
      {"bpm-tools", "sox {} -t raw -r 44100 -e float -b 32 -c 1 - 2>/dev/null | bpm", parseLastNumber},
      {"soundstretch", "soundstretch {} -bpm 2>&1", parseSoundstretch},
      {"qm-dsp", shellQuoted(here + "/ringbeat_qm_tempo") + " {}", parseLastNumber},
      {"essentia.js", "node " + shellQuoted(here + "/js_tempo.cjs") + " essentia {}", parseLastNumber},
      {"music-tempo", "node " + shellQuoted(here + "/js_tempo.cjs") + " music-tempo {}", parseLastNumber},
  };
  if (!beforeTool.empty()) {
    // Another build of the tool (an earlier commit's), measured in the same run.
    tools.insert(tools.begin() + 1, {"ringbeat-before", shellQuoted(beforeTool) + " {}", parseFinal});
  }
  std::vector<Tool> chosen;
  for (const Tool& tool : tools) {
    if (!toolFilter.empty() && toolFilter.find("," + tool.name + ",") == std::string::npos) continue;
    const std::string program = tool.command.substr(0, tool.command.find(' '));
    if (program[0] != '\'' && !onPath(program)) {
      std::printf("# %s: %s is not installed, left out\n", tool.name.c_str(), program.c_str());
      continue;
    }
    chosen.push_back(tool);
  }

  std::FILE* estimatesOut = estimatesFile.empty() ? nullptr : std::fopen(estimatesFile.c_str(), "w");
  std::printf("# %zu files, %d at a time\n", items.size(), jobs);
  std::vector<std::string> summary;
  for (const Tool& tool : chosen) {
    std::vector<double> estimates(items.size(), 0.0);
    std::vector<double> confidences(items.size(), -1.0);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j) {
      workers.emplace_back([&] {
        for (std::size_t i; (i = next++) < items.size();) {
          std::string command = tool.command;
          command.replace(command.find("{}"), 2, shellQuoted(items[i].path));
          const std::string output = run(command);
          estimates[i] = tool.parse(output);
          if (tool.parseConfidence != nullptr) confidences[i] = tool.parseConfidence(output);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    if (estimatesOut != nullptr) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        std::fprintf(estimatesOut, "%s\t%s\t%s\t%.2f\t%.2f\n", tool.name.c_str(), items[i].set.c_str(),
                     items[i].path.c_str(), items[i].bpm, estimates[i]);
      }
      std::fflush(estimatesOut);
    }

    // Per kind: count, Acc1, Acc2, then the misses by ratio; then per set. A set whose only
    // kind is itself (a listed one) gets one row.
    std::map<std::string, std::vector<int>> byKind;
    std::map<std::string, std::vector<int>> bySet;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!(items[i].bpm > 0.0)) continue;
      const Verdict verdict = judge(estimates[i], items[i].bpm);
      std::vector<std::vector<int>*> rows = {&bySet[items[i].set]};
      if (items[i].kind != items[i].set) rows.push_back(&byKind[items[i].kind]);
      for (std::vector<int>* row : rows) {
        row->resize(kNone + 3, 0);
        ++(*row)[verdict];
        ++(*row)[kNone + 1];
        if (acc2(verdict)) ++(*row)[kNone + 2];
      }
      if (verbose && verdict != kAcc1) {
        std::printf("#   %s %s truth %.1f got %.1f (%s)\n", tool.name.c_str(), items[i].path.c_str(),
                    items[i].bpm, estimates[i], kVerdictNames[verdict]);
      }
    }
    std::printf("\n%s\n%-28s %5s %6s %6s", tool.name.c_str(), "kind", "n", "Acc1", "Acc2");
    for (int v = kDouble; v <= kNone; ++v) std::printf(" %5s", kVerdictNames[v]);
    std::printf("\n");
    auto line = [](const std::string& name, const std::vector<int>& row) {
      const int n = row[kNone + 1];
      char text[256];
      int used = std::snprintf(text, sizeof text, "%-28s %5d %5.1f%% %5.1f%%", name.c_str(), n,
                               100.0 * row[kAcc1] / n, 100.0 * row[kNone + 2] / n);
      for (int v = kDouble; v <= kNone; ++v) {
        used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), " %5d", row[v]);
      }
      return std::string(text);
    };
    for (const auto& [kind, row] : byKind) std::printf("%s\n", line(kind, row).c_str());
    // With a confidence: per set, the files above 0.8 and their Acc1, and the files given no
    // tempo (no steady beat).
    std::map<std::string, std::array<int, 3>> confident;  // above 0.8, right among them, refused
    if (tool.parseConfidence != nullptr) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (!(items[i].bpm > 0.0)) continue;
        std::array<int, 3>& row = confident[items[i].set];
        if (confidences[i] > 0.8) {
          ++row[0];
          if (judge(estimates[i], items[i].bpm) == kAcc1) ++row[1];
        }
        if (!(estimates[i] > 0.0)) ++row[2];
      }
    }
    auto confidenceText = [&](const std::string& set) {
      if (tool.parseConfidence == nullptr) return std::string();
      const std::array<int, 3>& row = confident[set];
      char text[96];
      std::snprintf(text, sizeof text, "  >0.8: %3d, Acc1 %5.1f%%; no tempo %3d", row[0],
                    row[0] > 0 ? 100.0 * row[1] / row[0] : 0.0, row[2]);
      return std::string(text);
    };
    for (const auto& [set, row] : bySet) {
      const std::string text = line("= " + set, row);
      std::printf("%s%s\n", text.c_str(), confidenceText(set).c_str());
      summary.push_back(tool.name + std::string(16 - std::min<std::size_t>(15, tool.name.size()), ' ') +
                        text.substr(0, 28 + 21) + confidenceText(set));
    }
    if (tool.parseConfidence != nullptr && !calibrationFile.empty()) {
      // "SET CONFIDENCE RIGHT" per file of known tempo, for the calibration plot.
      std::ofstream out(calibrationFile);
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (!(items[i].bpm > 0.0)) continue;
        out << items[i].set << " " << confidences[i] << " "
            << (judge(estimates[i], items[i].bpm) == kAcc1 ? 1 : 0) << "\n";
      }
    }
    std::fflush(stdout);
  }
  // Every tool's set rows together, for reading one set across the tools.
  std::printf("\n%-16s%-28s %5s %6s %6s\n", "tool", "set", "n", "Acc1", "Acc2");
  std::stable_sort(summary.begin(), summary.end(), [](const std::string& a, const std::string& b) {
    return a.substr(16, 30) < b.substr(16, 30);
  });
  for (const std::string& row : summary) std::printf("%s\n", row.c_str());
  if (estimatesOut != nullptr) std::fclose(estimatesOut);
  if (keepFolder.empty()) std::filesystem::remove_all(folder);
  return 0;
}
