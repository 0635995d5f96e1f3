#pragma once
// What the writer's video and audio encoders share: sending frames to an FFmpeg encoder and
// muxing the packets it gives back, and FFmpeg's error texts.

#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace video {

// FFmpeg's text for an error code.
std::string avError(int code);

// Sets *error to "what: FFmpeg's text for code"; returns false.
bool ffmpegFailure(int code, const char* what, std::string* error);

// Sends frame (nullptr: drain) to codec and writes every packet it gives back into stream of
// format, through packet (any empty packet), its times first moved ptsShift later in the
// codec's time base.
bool encodeIntoStream(AVFormatContext* format, AVStream* stream, AVCodecContext* codec,
                      AVPacket* packet, const AVFrame* frame, std::int64_t ptsShift,
                      std::string* error);

}  // namespace video
