#include "programs/ringbeat/track_lyrics.h"

#include <cstdio>

#include "lyrics/timed_text_file.h"
#include "video/lyric_layout.h"

std::vector<lyrics::TimedLine> lyricsForTrack(const std::filesystem::path& track, int trackIndex,
                                             const std::optional<std::filesystem::path>& given,
                                             const char* programName) {
  const std::filesystem::path file = given ? (trackIndex == 0 ? *given : std::filesystem::path())
                                           : lyrics::lyricsBeside(track);
  if (file.empty()) return {};
  lyrics::TimedText lyrics = lyrics::readTimedTextFile(file);
  if (!lyrics.problem.empty()) {
    std::fprintf(stderr, "%s: %s\n%s: no lyrics are drawn for this track\n", programName,
                 lyrics.problem.c_str(), programName);
    return {};
  }
  for (const lyrics::TimedLine& line : lyrics.lines) {
    if (video::missingGlyphs(line.text) == 0) continue;
    std::fprintf(stderr,
                 "%s: warning: no installed font has every character of the lyrics line '%s': "
                 "they are drawn as boxes (a CJK font such as fonts-noto-cjk covers most)\n",
                 programName, line.text.c_str());
  }
  return std::move(lyrics.lines);
}
