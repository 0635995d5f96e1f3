#pragma once
// The lyrics as a subtitle stream in the output file, for players that show them: mov_text in
// .mp4 and .mov, WebVTT in .webm, SubRip in .mkv (containers.h names the encoder).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;

namespace video {

// A line with its time in the file, in milliseconds from the file's start.
struct SubtitleCue {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;  // > startMs
  std::string text;        // UTF-8; lines joined by '\n'
};

class SubtitleStream {
 public:
  // Adds the stream to format (before its header is written), for cues by start. nullptr with
  // *error set when the encoder cannot start.
  static std::unique_ptr<SubtitleStream> open(AVFormatContext* format, const char* encoderName,
                                              std::vector<SubtitleCue> cues, std::string* error);
  ~SubtitleStream();
  SubtitleStream(const SubtitleStream&) = delete;
  SubtitleStream& operator=(const SubtitleStream&) = delete;

  // Writes every cue that starts before untilMs (all of them at the end: INT64_MAX), so the
  // muxer gets the streams' packets in step.
  bool writeUntil(std::int64_t untilMs, std::string* error);

 private:
  SubtitleStream() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace video
