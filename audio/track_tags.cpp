#include "audio/track_tags.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

#include "audio/engine.h"
#include "audio/media_input.h"

namespace audio {
namespace {

std::string tagValue(const AVFormatContext* format, const AVStream* stream, const char* key) {
  // av_dict_get matches keys case-insensitively: "TITLE" in Vorbis comments counts too.
  const AVDictionaryEntry* entry = av_dict_get(format->metadata, key, nullptr, 0);
  if (!entry) entry = av_dict_get(stream->metadata, key, nullptr, 0);
  return entry && entry->value ? entry->value : "";
}

const char* mimeTypeOf(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_MJPEG: return "image/jpeg";
    case AV_CODEC_ID_PNG: return "image/png";
    case AV_CODEC_ID_GIF: return "image/gif";
    case AV_CODEC_ID_BMP: return "image/bmp";
    case AV_CODEC_ID_WEBP: return "image/webp";
    default: return nullptr;
  }
}

bool isFrontCover(const AVStream* stream) {
  const AVDictionaryEntry* comment = av_dict_get(stream->metadata, "comment", nullptr, 0);
  return comment && comment->value && std::string(comment->value) == "Cover (front)";
}

// The leading digits of "3", "03" or "3/12"; 0 for anything else or a number out of range.
int trackNumberOf(const std::string& text) {
  int number = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (number > 99999) return 0;
    number = number * 10 + (text[i] - '0');
  }
  return i > 0 && (i == text.size() || text[i] == '/') ? number : 0;
}

}  // namespace

TrackTags readTrackTags(const std::filesystem::path& path) {
  TrackTags tags;
  std::shared_ptr<AudioFile> file;
  std::unique_ptr<MediaInput> input;
  if (AudioFile::open(path, &file) != kOk || MediaInput::open(file, &input) != kOk) return tags;
  const AVFormatContext* format = input->format();
  tags.title = tagValue(format, input->stream(), "title");
  tags.artist = tagValue(format, input->stream(), "artist");
  tags.album = tagValue(format, input->stream(), "album");
  tags.trackNumber = trackNumberOf(tagValue(format, input->stream(), "track"));
  // The demuxer has read the pictures with the headers; nothing more is read for them.
  const AVStream* chosen = nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    const AVPacket& picture = stream->attached_pic;
    if (picture.size <= 0 || static_cast<std::size_t>(picture.size) > kMaxCoverArtBytes) continue;
    if (!mimeTypeOf(stream->codecpar->codec_id)) continue;
    if (!chosen || isFrontCover(stream)) chosen = stream;
    if (isFrontCover(stream)) break;
  }
  if (chosen) {
    const AVPacket& picture = chosen->attached_pic;
    tags.coverArt.assign(picture.data, picture.data + picture.size);
    tags.coverArtMimeType = mimeTypeOf(chosen->codecpar->codec_id);
  }
  return tags;
}

}  // namespace audio
