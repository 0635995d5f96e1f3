// Files that name other files or network addresses (playlists, manifests, concat lists, image
// sequences, session descriptions) are refused as not audio, and nothing they name is opened or
// contacted. Every named local file exists and is valid, so following a reference would work.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "tests/support/manual_engine_fixture.h"
#include "tests/untrusted/loopback_listener.h"
#include "tests/untrusted/open_watch.h"

namespace untrusted_test {
namespace {

using test_support::writeBytes;
namespace fs = std::filesystem;

void writeTone(const fs::path& path) {
  test_support::writeWav16(path, 44100, 1, test_support::makeSignal(44100, 1, [](std::uint64_t f, int) {
                           return 0.5f * static_cast<float>((f / 50) % 2) - 0.25f;
                         }));
}

void writePng(const fs::path& path) {
  ASSERT_EQ(test_support::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=16x16 "
                                   "-frames:v 1 -f image2 -c:v png '" + path.string() + "'"),
            0);
}

std::string url(int port, const std::string& name) {
  return "http://127.0.0.1:" + std::to_string(port) + "/" + name;
}

// A playlist of two one-second segments, the local file first or the address first.
std::string hlsMediaPlaylist(int port, bool addressFirst = false) {
  std::string local = "#EXTINF:1.0,\nsegment0.wav\n";
  std::string remote = "#EXTINF:1.0,\n" + url(port, "segment1.ts") + "\n";
  return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n" +
         (addressFirst ? remote + local : local + remote) + "#EXT-X-ENDLIST\n";
}

// A manifest the ffmpeg command line writes with its init and media segments beside it; with
// a base address, every segment is fetched from the listener instead.
void writeDash(const fs::path& dir, const std::string& chosen, const std::string& baseUrl) {
  ASSERT_EQ(test_support::runCommand("cd '" + dir.string() + "' && ffmpeg -nostdin -v error -y -f lavfi "
                                   "-i sine=d=2 -c:a aac -f dash made.mpd"),
            0);
  std::string manifest = test_support::readBytes(dir / "made.mpd");
  fs::remove(dir / "made.mpd");
  const auto period = manifest.find('>', manifest.find("<Period"));
  ASSERT_NE(period, std::string::npos);
  if (!baseUrl.empty()) manifest.insert(period + 1, "<BaseURL>" + baseUrl + "</BaseURL>");
  writeBytes(dir / chosen, manifest);
}

struct ReferenceCase {
  const char* name;
  const char* chosen;  // the file given to the engine
  // Writes the chosen file and everything it names into the folder.
  std::function<void(const fs::path& dir, int port)> write;
};

// Test names in failure messages instead of the case's bytes.
void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

const ReferenceCase kCases[] = {
    {"HlsMediaPlaylistNamedMp3", "song.mp3",
     [](const fs::path& dir, int port) {
       writeTone(dir / "segment0.wav");
       writeBytes(dir / "song.mp3", hlsMediaPlaylist(port));
     }},
    // The standard extension too: the demuxer cannot be chosen by the name alone either.
    {"HlsMediaPlaylistNamedM3u8", "list.m3u8",
     [](const fs::path& dir, int port) {
       writeTone(dir / "segment0.wav");
       writeBytes(dir / "list.m3u8", hlsMediaPlaylist(port));
     }},
    {"HlsPlaylistAddressFirst", "radio.mp3",
     [](const fs::path& dir, int port) {
       writeTone(dir / "segment0.wav");
       writeBytes(dir / "radio.mp3", hlsMediaPlaylist(port, true));
     }},
    {"HlsMasterPlaylistNamedMp3", "stream.mp3",
     [](const fs::path& dir, int port) {
       writeTone(dir / "segment0.wav");
       writeBytes(dir / "variant.m3u8", hlsMediaPlaylist(port));
       writeBytes(dir / "stream.mp3",
                  "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nvariant.m3u8\n"
                  "#EXT-X-STREAM-INF:BANDWIDTH=128000\n" + url(port, "hi.m3u8") + "\n");
     }},
    {"ConcatListNamedOgg", "mix.ogg",
     [](const fs::path& dir, int) {
       writeTone(dir / "a.wav");
       writeTone(dir / "b.wav");
       writeBytes(dir / "mix.ogg", "ffconcat version 1.0\nfile 'a.wav'\nfile 'b.wav'\n");
     }},
    {"DashManifestNamedMp3", "show.mp3",
     [](const fs::path& dir, int) { writeDash(dir, "show.mp3", ""); }},
    {"DashManifestWithAddressNamedMp3", "show.mp3",
     [](const fs::path& dir, int port) { writeDash(dir, "show.mp3", url(port, "")); }},
    // A session description makes a demuxer bind and send to the address it names.
    {"SessionDescriptionNamedMp3", "live.mp3",
     [](const fs::path& dir, int port) {
       writeBytes(dir / "live.mp3", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=live\nc=IN IP4 127.0.0.1\n"
                                    "t=0 0\nm=audio " + std::to_string(port) + " RTP/AVP 0\n");
     }},
    {"PngNamedMp3", "cover.mp3",
     [](const fs::path& dir, int) {
       writePng(dir / "cover.png");
       fs::rename(dir / "cover.png", dir / "cover.mp3");
     }},
    // A numbered pattern as a name: an image-sequence reader would open the numbered files.
    {"ImageSequencePattern", "img-%03d.png",
     [](const fs::path& dir, int) {
       writePng(dir / "img-001.png");
       writePng(dir / "img-002.png");
       fs::copy_file(dir / "img-001.png", dir / "img-%03d.png");
     }},
};

class ReferenceRefusalTest : public test_support::ManualEngineTest,
                             public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(ReferenceRefusalTest, RefusedAndNothingNamedIsOpenedOrContacted) {
  const ReferenceCase& c = GetParam();
  LoopbackListener listener;
  c.write(dir_.path(), listener.port());
  if (HasFatalFailure()) return;
  OpenWatch watch(dir_.path());

  const audio::Handle handle = engine.streamCreateFile(dir_ / c.chosen, 0, 0, audio::kStreamDefault);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(engine.errorGetCode(), audio::kErrorFileFormat);
  // The chosen file itself shows up, which also shows that the watch sees opens.
  EXPECT_EQ(watch.opened(), std::set<std::string>{c.chosen});
  EXPECT_EQ(listener.contacts(), 0);
}

INSTANTIATE_TEST_SUITE_P(Untrusted, ReferenceRefusalTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace untrusted_test
