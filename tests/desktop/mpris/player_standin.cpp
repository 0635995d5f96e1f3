// A player behind the MPRIS service, for the end-to-end tests: the service of desktop/mpris on the
// bus of DBUS_SESSION_BUS_ADDRESS in front of a playlist of three 60 s tracks ("First",
// "Second", "Third" by "Stand-in Artist" on "Stand-in Album"; the first carries the cover art
// read from the file given as the first argument, if any). The player does what it is asked
// (pause, play, stop, next, previous, seek, volume), and more on stdin, one a line:
//   title TEXT | artist TEXT    the current track's tags change (a stream's next song)
//   status Playing|Paused|Stopped
//   ping                        answered "pong" on stdout: the program is alive
// It prints "name NAME" once it owns one, and one line per command delivered ("next",
// "seek 30000000", ...). Quit, or the end of stdin, ends it with exit code 0.

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "desktop/mpris/service.h"

namespace {

constexpr std::int64_t kTrackUs = 60'000'000;
const char* const kTitles[] = {"First", "Second", "Third"};

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class StandinPlayer : public mpris::Player {
 public:
  StandinPlayer(GMainLoop* loop, std::shared_ptr<const mpris::CoverArt> art)
      : loop_(loop), art_(std::move(art)) {
    state_.status = mpris::PlaybackStatus::kPlaying;
    state_.canPlay = state_.canPause = state_.canSeek = true;
    load(0);
  }

  const mpris::PlayerState& state() { return state_; }

  void playPause() override {
    say("play-pause");
    setStatus(state_.status == mpris::PlaybackStatus::kPlaying ? mpris::PlaybackStatus::kPaused
                                                               : mpris::PlaybackStatus::kPlaying);
  }
  void play() override { say("play"); setStatus(mpris::PlaybackStatus::kPlaying); }
  void pause() override { say("pause"); setStatus(mpris::PlaybackStatus::kPaused); }
  void stop() override {
    say("stop");
    setStatus(mpris::PlaybackStatus::kStopped);
    setPosition(0);
  }
  void next() override { say("next"); load(index_ + 1); }
  void previous() override { say("previous"); load(index_ - 1); }
  void seekTo(std::int64_t positionUs) override {
    say("seek " + std::to_string(positionUs));
    setPosition(positionUs);
    ++state_.seekCount;
  }
  void setVolume(double volume) override {
    say("volume " + std::to_string(volume));
    state_.volume = volume;
  }
  void setLoopStatus(mpris::LoopStatus status) override {
    say(std::string("loop ") + mpris::loopStatusName(status));
    state_.loopStatus = status;
  }
  void setShuffle(bool shuffle) override {
    say(std::string("shuffle ") + (shuffle ? "on" : "off"));
    state_.shuffle = shuffle;
  }
  void quit() override { say("quit"); g_main_loop_quit(loop_); }
  void raise() override { say("raise"); }

  void setStatus(mpris::PlaybackStatus status) {
    setPosition(mpris::positionAt(state_, nowUs()));
    state_.status = status;
  }
  void setTitle(const std::string& title) { state_.track->title = title; }
  void setArtist(const std::string& artist) { state_.track->artist = artist; }

 private:
  void setPosition(std::int64_t positionUs) {
    state_.positionUs = positionUs;
    state_.sampledAtUs = nowUs();
  }
  void load(int index) {
    index_ = index;
    mpris::Track track;
    track.id = ++loads_;
    track.file = std::string("/music/") + kTitles[index] + " \xff.flac";  // not UTF-8
    track.title = kTitles[index];
    track.artist = "Stand-in Artist";
    track.album = "Stand-in Album";
    track.lengthUs = kTrackUs;
    if (index == 0) track.coverArt = art_;
    state_.track = track;
    state_.canGoNext = index < 2;
    state_.canGoPrevious = index > 0;
    setPosition(0);
  }

  GMainLoop* loop_;
  std::shared_ptr<const mpris::CoverArt> art_;
  mpris::PlayerState state_;
  int index_ = 0;
  std::uint64_t loads_ = 0;
};

struct Host {
  GMainLoop* loop;
  StandinPlayer* player;
  mpris::MprisService* service;
  bool named = false;
};

gboolean tick(gpointer data) {
  auto* host = static_cast<Host*>(data);
  host->service->deliverCommands(*host->player);
  host->service->publish(host->player->state());
  if (!host->named && !host->service->busName().empty()) {
    host->named = true;
    say("name " + host->service->busName());
  }
  return G_SOURCE_CONTINUE;
}

gboolean readLine(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* host = static_cast<Host*>(data);
  gchar* text = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(channel, &text, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(host->loop);
    return G_SOURCE_REMOVE;
  }
  std::string line(text, length);
  g_free(text);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  const std::string word = line.substr(0, line.find(' '));
  const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
  if (word == "title") host->player->setTitle(rest);
  if (word == "artist") host->player->setArtist(rest);
  if (word == "status") {
    host->player->setStatus(rest == "Playing"  ? mpris::PlaybackStatus::kPlaying
                            : rest == "Paused" ? mpris::PlaybackStatus::kPaused
                                               : mpris::PlaybackStatus::kStopped);
  }
  if (word == "ping") say("pong");
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  std::shared_ptr<const mpris::CoverArt> art;
  if (argc > 1) {
    std::ifstream file(argv[1], std::ios::binary);
    auto cover = std::make_shared<mpris::CoverArt>();
    cover->bytes.assign(std::istreambuf_iterator<char>(file), {});
    cover->mimeType = "image/png";
    art = cover;
  }
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  StandinPlayer player(loop, art);
  {
    mpris::MprisService service(address ? address : "", mpris::Identity{});
    Host host{loop, &player, &service};
    g_timeout_add(20, tick, &host);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), readLine, &host);
    g_main_loop_run(loop);
    g_io_channel_unref(input);
  }
  g_main_loop_unref(loop);
  return 0;
}
