#include "library/track_tags.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>

#include "audio/engine.h"
#include "audio/media_input.h"

namespace video {
namespace {

constexpr const char* kCopiedTags[] = {"title", "artist", "album", "date", "track"};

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

}  // namespace

TrackFacts readTrackFacts(const std::filesystem::path& path) {
  TrackFacts facts;
  std::shared_ptr<audio::AudioFile> file;
  std::unique_ptr<audio::MediaInput> input;
  if (audio::AudioFile::open(path, &file) != audio::kOk ||
      audio::MediaInput::open(file, &input) != audio::kOk) {
    return facts;
  }
  const AVStream* stream = input->stream();
  for (const char* key : kCopiedTags) {
    const char* value = tagValue(input->format(), stream, key);
    if (value != nullptr && *value != '\0') facts.tags.emplace_back(key, value);
  }
  facts.bitsPerSample = bitsOf(stream->codecpar);
  return facts;
}

std::pair<std::string, std::string> titleAndArtistTags(const TrackFacts& facts) {
  std::pair<std::string, std::string> found;
  for (const auto& [key, value] : facts.tags) {
    if (key == "title") found.first = value;
    if (key == "artist") found.second = value;
  }
  return found;
}

std::string titleFromTags(const TrackFacts& facts) {
  std::string artist;
  std::string title;
  for (const auto& [key, value] : facts.tags) {
    if (key == "artist") artist = value;
    if (key == "title") title = value;
  }
  if (artist.empty() || title.empty()) return artist.empty() ? title : artist;
  return artist + " \u2014 " + title;
}

}  // namespace video
