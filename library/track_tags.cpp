#include "library/track_tags.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

#include "audio/engine.h"
#include "audio/media_input.h"

namespace library {
namespace {

constexpr const char* kReadTags[] = {"title", "artist", "album", "date", "track"};

const char* tagValue(const AVFormatContext* format, const AVStream* stream, const char* key) {
  // av_dict_get matches keys case-insensitively: "TITLE" in Vorbis comments counts too.
  if (const AVDictionaryEntry* entry = av_dict_get(format->metadata, key, nullptr, 0)) {
    return entry->value;
  }
  if (const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0)) {
    return entry->value;
  }
  return nullptr;
}

int bitsOf(const AVCodecParameters* codec) {
  int bits = codec->bits_per_raw_sample;
  // PCM names its depth only as the coded size.
  const bool pcm = codec->codec_id >= AV_CODEC_ID_PCM_S16LE && codec->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
  if (bits == 0 && pcm) bits = codec->bits_per_coded_sample;
  return bits > 16 ? 24 : 16;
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

// The demuxer has read the pictures with the headers; nothing more is read for them.
void readCoverArt(const AVFormatContext* format, TrackTags* tags) {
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
    tags->coverArt.assign(picture.data, picture.data + picture.size);
    tags->coverArtMimeType = mimeTypeOf(chosen->codecpar->codec_id);
  }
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

std::string TrackTags::value(std::string_view key) const {
  for (const auto& [name, text] : tags) {
    if (name == key) return text;
  }
  return {};
}

TrackTags readTrackTags(const std::filesystem::path& path, bool withCoverArt) {
  TrackTags tags;
  std::shared_ptr<audio::AudioFile> file;
  std::unique_ptr<audio::MediaInput> input;
  if (audio::AudioFile::open(path, &file) != audio::kOk ||
      audio::MediaInput::open(file, &input) != audio::kOk) {
    return tags;
  }
  const AVStream* stream = input->stream();
  for (const char* key : kReadTags) {
    const char* value = tagValue(input->format(), stream, key);
    if (value != nullptr && *value != '\0') tags.tags.emplace_back(key, value);
  }
  tags.trackNumber = trackNumberOf(tags.value("track"));
  tags.bitsPerSample = bitsOf(stream->codecpar);
  if (withCoverArt) readCoverArt(input->format(), &tags);
  return tags;
}

std::pair<std::string, std::string> titleAndArtistTags(const TrackTags& tags) {
  return {tags.value("title"), tags.value("artist")};
}

}  // namespace library
