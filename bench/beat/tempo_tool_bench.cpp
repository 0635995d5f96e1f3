// ringbeat-tempo on generated files: a 10-minute one (44.1 kHz stereo 16-bit, clicks at 120 BPM
// over low noise; as WAV and as Ogg Vorbis) and a music-like Ogg Vorbis track of 5 min 22 s
// (drum-like hits, chords and noise), made with ffmpeg.
//
// toolAgainstPeers runs, in turn in every iteration so that they share the machine's load: the
// tool (its estimator with default threads, --detector live, --jobs 1 and --engine, the
// pass-by-pass path), `aubio tempo` (Debian's
// aubio-tools) and the decode alone (`ffmpeg -threads 1 -i FILE -f null -`), each as a child
// process; it reports the median wall and CPU times, the children's peak memory and the ratios.
// estimatorShareOfScan measures the tempo estimator's part of the scan's CPU in process.
// toolThreads shows the scaling with --jobs. The in-process scan and one worker pass (sleep
// excluded) through the engine, whose two spectrum reads per pass the direct-source benchmark
// leaves out, follow. RINGBEAT_BENCH_LONG_FILE names an extra file (hours long) for toolOnLongFile.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis_session.h"
#include "audio/engine.h"
#include "beat/beat_detector.h"
#include "analysis/engine_analysis_source.h"
#include "analysis/tempo_scan.h"
#include "bench/bench_smoke.h"
#include "cli/machine_share.h"
#include "beat/analysis_source.h"
#include "tempo/tempo_estimator.h"
#include "tests/support/click_track.h"

namespace {

// Ten minutes; a few seconds in a smoke run.
const double kTrackSeconds = bench::inputSeconds(600);
constexpr int kRateHz = 44100;

// Files this run generated, removed at its end.
std::vector<std::filesystem::path>& madeFiles() {
  static std::vector<std::filesystem::path> files;
  return files;
}

const std::filesystem::path& tenMinuteFile() {
  static const std::filesystem::path path = [] {
    auto file = std::filesystem::temp_directory_path() /
                ("ringbeat-bench-" + std::to_string(::getpid()) + "-10min.wav");
    std::vector<std::int16_t> mono = test_support::clickTrack(120, kTrackSeconds, kRateHz);
    std::vector<std::int16_t> stereo(mono.size() * 2);
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < mono.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      const auto floor = static_cast<std::int16_t>(static_cast<std::int32_t>(noise >> 24) - 128);
      stereo[2 * i] = stereo[2 * i + 1] = static_cast<std::int16_t>(mono[i] + floor);
    }
    if (!test_support::writeWav16(file, kRateHz, 2, stereo)) std::abort();
    madeFiles().push_back(file);
    return file;
  }();
  return path;
}

std::filesystem::path benchFile(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("ringbeat-bench-" + std::to_string(::getpid()) + "-" + name);
}

// Made once with ffmpeg; empty when ffmpeg failed.
std::filesystem::path encodeWithFfmpeg(const std::string& ffmpegInput, const std::string& name) {
  const auto path = benchFile(name);
  const std::string command = "ffmpeg -v error -y " + ffmpegInput + " -c:a libvorbis -q:a 5 '" +
                              path.string() + "' </dev/null";
  if (std::system(command.c_str()) != 0) return {};
  madeFiles().push_back(path);
  return path;
}

const std::filesystem::path& tenMinuteOgg() {
  static const std::filesystem::path path =
      encodeWithFfmpeg("-i '" + tenMinuteFile().string() + "'", "10min.ogg");
  return path;
}

const std::filesystem::path& musicOgg() {
  // Two channels of a 60 Hz kick every 0.5 s, a three-note chord and off-beat noise hits.
  static const std::filesystem::path path = encodeWithFfmpeg(
      "-f lavfi -i \"aevalsrc='"
      "0.6*exp(-40*mod(t,0.5))*sin(2*PI*60*t)+0.15*(sin(2*PI*220*t)+sin(2*PI*277.18*t)+"
      "sin(2*PI*329.63*t))+0.3*exp(-60*mod(t+0.25,0.5))*(random(0)-0.5)|"
      "0.6*exp(-40*mod(t,0.5))*sin(2*PI*60*t)+0.15*(sin(2*PI*174.6*t)+sin(2*PI*220*t)+"
      "sin(2*PI*261.6*t))+0.3*exp(-60*mod(t+0.25,0.5))*(random(1)-0.5)':s=44100:d=322\"",
      "music.ogg");
  return path;
}

struct ChildRun {
  bool ok = false;
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;  // user and system, all threads
  double peakMiB = 0.0;
};

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// Runs argv with its output thrown away; wall time and peak resident memory of the child.
ChildRun runChild(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ChildRun run;
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void reportSpeedUp(benchmark::State& state, double wallSeconds) {
  state.counters["speedUpOverRealTime"] = kTrackSeconds * static_cast<double>(state.iterations()) /
                                          wallSeconds;
}

const std::filesystem::path& peerFile(std::int64_t which) {
  return which == 0 ? tenMinuteOgg() : musicOgg();
}

// The tool and the peers a user would pick instead, side by side in every iteration.
void toolAgainstPeers(benchmark::State& state) {
  const std::string file = peerFile(state.range(0)).string();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  struct Contender {
    const char* name;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    double peakMiB = 0.0;
  };
  std::vector<Contender> contenders = {
      {"tool", {RINGBEAT_TEMPO_TOOL, file}, {}, {}},
      {"toolLive", {RINGBEAT_TEMPO_TOOL, "--detector", "live", file}, {}, {}},
      {"toolJobs1", {RINGBEAT_TEMPO_TOOL, "--jobs", "1", file}, {}, {}},
      {"toolEngine", {RINGBEAT_TEMPO_TOOL, "--engine", file}, {}, {}},
      {"aubio", {"aubio", "tempo", file}, {}, {}},
      {"decodeAlone", {"ffmpeg", "-v", "quiet", "-threads", "1", "-i", file, "-f", "null", "-"}, {}, {}},
  };
  for (auto _ : state) {
    for (Contender& contender : contenders) {
      const ChildRun run = runChild(contender.argv);
      if (!run.ok) {
        state.SkipWithError((std::string(contender.name) + " failed").c_str());
        return;
      }
      contender.seconds.push_back(run.wallSeconds);
      contender.cpuSeconds.push_back(run.cpuSeconds);
      contender.peakMiB = std::max(contender.peakMiB, run.peakMiB);
    }
    state.SetIterationTime(contenders[0].seconds.back());
  }
  auto wall = [&contenders](const std::string& name) {
    for (const Contender& contender : contenders) {
      if (name == contender.name) return median(contender.seconds);
    }
    return 0.0;
  };
  for (const Contender& contender : contenders) {
    state.counters[std::string(contender.name) + "S"] = median(contender.seconds);
    state.counters[std::string(contender.name) + "CpuS"] = median(contender.cpuSeconds);
    state.counters[std::string(contender.name) + "PeakMiB"] = contender.peakMiB;
  }
  const double tool = wall("tool");
  state.counters["aubioOverTool"] = wall("aubio") / tool;
  state.counters["aubioOverToolLive"] = wall("aubio") / wall("toolLive");
  state.counters["toolOverDecode"] = tool / wall("decodeAlone");
  state.counters["jobs1OverTool"] = wall("toolJobs1") / tool;
  state.counters["engineOverTool"] = wall("toolEngine") / tool;
}

// The tempo estimator's share of the scan's CPU, in process on the ten-minute file with the
// tool's default threads: the thread CPU time of its stages (every pass's onset strength and
// tempogram, the local choice per 100 ms row and the final one) over the whole process's CPU
// time (decoding, spectra, estimator) for the scan.
void estimatorShareOfScan(benchmark::State& state) {
  auto threadCpuSeconds = [] {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  };
  auto processCpuSeconds = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  };
  double stagesCpu = 0.0;
  double processCpu = 0.0;
  double bpm = 0.0;
  for (auto _ : state) {
    tempo::TempoEstimator estimator(beat::kSpectrumValues);
    analysis::TempoScanOptions options;
    // The tool's own default for one file: the CPUs it may use, up to 6.
    options.cores = std::clamp(cli::machineShare().cpus, 1, 6);
    options.onSpectrum = [&](const float* spectrum, std::chrono::nanoseconds time) {
      const double start = threadCpuSeconds();
      estimator.push(spectrum, std::chrono::duration<double>(time).count());
      stagesCpu += threadCpuSeconds() - start;
    };
    const double processStart = processCpuSeconds();
    const analysis::TempoScanResult result =
        analysis::scanTempo(tenMinuteFile(), options, [&](const analysis::TempoRow&) {
          const double start = threadCpuSeconds();
          benchmark::DoNotOptimize(estimator.localBpm());
          stagesCpu += threadCpuSeconds() - start;
        });
    const double start = threadCpuSeconds();
    bpm = estimator.wholeFileBpm();
    stagesCpu += threadCpuSeconds() - start;
    processCpu += processCpuSeconds() - processStart;
    if (result.errorCode != audio::kOk) {
      state.SkipWithError(audio::errorText(result.errorCode));
      return;
    }
  }
  state.counters["stagesCpuS"] = stagesCpu / static_cast<double>(state.iterations());
  state.counters["scanCpuS"] = processCpu / static_cast<double>(state.iterations());
  state.counters["stagesShare"] = stagesCpu / processCpu;
  state.counters["bpm"] = bpm;
}

// The tool with 1, 2, 4 ... threads up to the cores, on the music-like file.
void toolThreads(benchmark::State& state) {
  const std::string file = musicOgg().string();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  for (auto _ : state) {
    const ChildRun run =
        runChild({RINGBEAT_TEMPO_TOOL, "--jobs", std::to_string(state.range(0)), file});
    if (!run.ok) {
      state.SkipWithError("ringbeat-tempo failed");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    state.counters["peakMiB"] = run.peakMiB;
  }
}

// An hours-long file named by RINGBEAT_BENCH_LONG_FILE: wall time, peak memory, speed.
void toolOnLongFile(benchmark::State& state) {
  const char* file = std::getenv("RINGBEAT_BENCH_LONG_FILE");
  if (file == nullptr) {
    state.SkipWithError("RINGBEAT_BENCH_LONG_FILE is not set");
    return;
  }
  for (auto _ : state) {
    const ChildRun run = runChild({RINGBEAT_TEMPO_TOOL, file});
    if (!run.ok) {
      state.SkipWithError("ringbeat-tempo failed");
      return;
    }
    state.SetIterationTime(run.wallSeconds);
    state.counters["peakMiB"] = run.peakMiB;
  }
}

void tempoScanInProcess(benchmark::State& state) {
  double wallSeconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t rows = 0;
    analysis::TempoScanOptions options;
    options.cores = static_cast<int>(state.range(0));
    const analysis::TempoScanResult result =
        analysis::scanTempo(tenMinuteFile(), options,
                            [&rows](const analysis::TempoRow&) { ++rows; });
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.errorCode != audio::kOk) {
      state.SkipWithError(audio::errorText(result.errorCode));
      return;
    }
    state.counters["bpm"] = result.finalBpm;
    state.counters["passes"] = static_cast<double>(result.passes);
  }
  reportSpeedUp(state, wallSeconds);
}

void workerPassOnEngine(benchmark::State& state) {
  constexpr auto kPassPeriod = analysis::kOfflinePassPeriod;
  audio::Engine engine(audio::Clock::kManual);
  if (!engine.init(audio::kSilentDevice, 44100, 0)) {
    state.SkipWithError(audio::errorText(engine.errorGetCode()));
    return;
  }
  const audio::Handle stream =
      engine.streamCreateFile(tenMinuteFile(), 0, 0, audio::kStreamDefault);
  if (stream == 0 || !engine.channelPlay(stream, false)) {
    state.SkipWithError(audio::errorText(engine.errorGetCode()));
    return;
  }
  analysis::EngineAnalysisSource source(engine, stream);
  analysis::AnalysisSession session(source, analysis::AnalysisSession::Sleeper{});
  const std::int64_t warmUpPasses = std::chrono::nanoseconds(std::chrono::minutes(state.range(0))) /
                                    kPassPeriod;
  for (std::int64_t i = 0; i < warmUpPasses; ++i) {
    engine.advanceClock(kPassPeriod);
    session.detector().process();
  }
  for (auto _ : state) {
    // The clock step stands for the sleep; it is outside the measured work.
    state.PauseTiming();
    engine.advanceClock(kPassPeriod);
    state.ResumeTiming();
    session.runPass();
  }
  state.counters["tempoValues"] = static_cast<double>(session.tempoList.size());
}

BENCHMARK(workerPassOnEngine)->ArgName("minutes")->Arg(0)->Arg(9)->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(toolAgainstPeers)->ArgName("music")->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(estimatorShareOfScan)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(toolThreads)->ArgName("jobs")->DenseRange(1, 2)->Arg(4)->Arg(8)
    ->Arg(cli::machineShare().cpus)->Iterations(5)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(toolOnLongFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Threads 0: pass by pass through the engine.
BENCHMARK(tempoScanInProcess)->ArgName("cores")->Arg(0)
    ->Arg(cli::machineShare().cpus)->Iterations(3)
    ->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::filesystem::path& path : madeFiles()) std::filesystem::remove(path);
  return 0;
}
