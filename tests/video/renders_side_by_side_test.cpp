// Two renders in one process at once, each on an engine of its own, give each the file of its
// render alone, byte for byte: nothing of one render (its clock, its stream, its analysis)
// reaches the other. The renders are made as ringbeat-render makes them, without its options.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine.h"
#include "tests/support/audio_test_files.h"
#include "video/frame_overlay.h"
#include "video/track_audio.h"
#include "video/track_renderer.h"
#include "video/video_writer.h"

namespace {

constexpr int kRateHz = 44100;

// A tone under clicks at bpm, so the tempo, the rings and the pulse all move.
void writeTrack(const std::filesystem::path& path, double bpm, double hz) {
  const auto frames = static_cast<std::uint64_t>(2.5 * kRateHz);
  const double beatFrames = 60.0 / bpm * kRateHz;
  test_support::writeWav16(path, kRateHz, 2,
                         test_support::makeSignal(frames, 2, [&](std::uint64_t f, int channel) {
                           const double t = static_cast<double>(f) / kRateHz;
                           const bool click = std::fmod(static_cast<double>(f), beatFrames) < 400;
                           return static_cast<float>((click ? 0.8 : 0.0) +
                                                     0.2 * std::sin(2 * std::numbers::pi * hz *
                                                                    (channel + 1) * t));
                         }));
}

// Renders input into output as the renderer does (engine on its manual clock, the track's own
// audio, an .mkv of H.264 and FLAC); returns the file's bytes, or "" with a failure recorded.
std::string render(const std::filesystem::path& input, const std::filesystem::path& output,
                   int samples) {
  audio::Engine engine(audio::Clock::kManual);
  if (!engine.init(audio::kSilentDevice, 44100, 0)) return ADD_FAILURE() << "init", "";
  const audio::Handle stream = engine.streamCreateFile(input, 0, 0, audio::kStreamDefault);
  audio::ChannelInfo info;
  if (stream == 0 || !engine.channelGetInfo(stream, &info)) return ADD_FAILURE() << "open", "";
  int code = audio::kOk;
  std::unique_ptr<video::TrackAudio> trackAudio = video::TrackAudio::open(input, &code);
  if (!trackAudio) return ADD_FAILURE() << "track audio " << code, "";

  video::WriterSettings settings;
  settings.container = video::Container::kMkv;
  settings.widthPx = 320;
  settings.heightPx = 180;
  settings.fps = 30;
  settings.audioRateHz = trackAudio->rateHz();
  settings.audioChannels = trackAudio->channels();
  std::string error;
  std::unique_ptr<video::VideoWriter> writer = video::VideoWriter::open(output, settings, &error);
  if (!writer) return ADD_FAILURE() << error, "";

  video::FrameOverlay overlay;
  video::TrackRenderSettings frames;
  frames.overlay = &overlay;
  frames.widthPx = settings.widthPx;
  frames.heightPx = settings.heightPx;
  frames.fps = settings.fps;
  frames.samples = samples;
  frames.lineWidthAt720pPx = 4.0f;
  frames.drawingThreads = 2;
  std::unique_ptr<video::TrackRenderer> renderer = video::TrackRenderer::start(
      engine, stream, info.lengthFrames, info.rateHz, frames, *writer, *trackAudio, &error);
  if (!renderer) return ADD_FAILURE() << error, "";
  if (renderer->run({}, &error) != video::TrackRenderer::End::kDone) {
    return ADD_FAILURE() << error, "";
  }
  std::ifstream file(output, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(RendersSideBySide, EachIsItsRenderAlone) {
  test_support::TempDir dir;
  writeTrack(dir / "slow.wav", 100.0, 220.0);
  writeTrack(dir / "fast.wav", 140.0, 330.0);
  struct Job {
    std::filesystem::path input;
    int samples;
  };
  const Job jobs[] = {{dir / "slow.wav", 0}, {dir / "fast.wav", 4}};
  std::vector<std::string> alone;
  for (std::size_t i = 0; i < std::size(jobs); ++i) {
    alone.push_back(render(jobs[i].input, dir / ("alone" + std::to_string(i) + ".mkv"),
                           jobs[i].samples));
    ASSERT_FALSE(alone.back().empty()) << "render " << i;
  }
  ASSERT_NE(alone[0], alone[1]);
  std::vector<std::string> together(std::size(jobs));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < std::size(jobs); ++i) {
    threads.emplace_back([&, i] {
      together[i] = render(jobs[i].input, dir / ("together" + std::to_string(i) + ".mkv"),
                           jobs[i].samples);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < std::size(jobs); ++i) {
    EXPECT_EQ(together[i].size(), alone[i].size()) << "render " << i;
    EXPECT_TRUE(together[i] == alone[i]) << "render " << i << " differs from its run alone";
  }
}

}  // namespace
