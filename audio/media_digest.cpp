#include "audio/media_digest.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "audio/audio_decoder.h"
#include "audio/engine.h"
#include "audio/media_input.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace audio {

namespace {

void addTags(const AVDictionary* metadata, const std::string& prefix, std::vector<std::string>* tags) {
  const AVDictionaryEntry* entry = nullptr;
  while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    std::string key = entry->key;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    tags->push_back(prefix + key + "=" + entry->value);
  }
}

// FNV-1a over bytes, 64 bits.
void hashBytes(const void* data, std::size_t size, std::uint64_t* hash) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    *hash ^= bytes[i];
    *hash *= 0x100000001b3ull;
  }
}

}  // namespace

int digestMedia(const std::filesystem::path& path, MediaDigest* digest) {
  *digest = MediaDigest{};
  std::shared_ptr<AudioFile> file;
  if (const int opened = AudioFile::open(path, &file); opened != kOk) return opened;
  std::unique_ptr<MediaInput> input;
  if (const int opened = MediaInput::open(file, &input); opened != kOk) return opened;
  const AVFormatContext* format = input->format();
  addTags(format->metadata, "", &digest->tags);
  digest->declaredFrames = input->declaredFrames();
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    addTags(stream->metadata, "s" + std::to_string(i) + ":", &digest->tags);
    if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
      digest->pictures.emplace_back(reinterpret_cast<const char*>(stream->attached_pic.data),
                                    static_cast<std::size_t>(stream->attached_pic.size));
    }
  }

  std::unique_ptr<AudioDecoder> decoder;
  if (const int opened = AudioDecoder::open(std::move(input), &decoder); opened != kOk) return opened;
  digest->rateHz = decoder->rateHz();
  digest->channels = decoder->channels();
  std::uint64_t hash = 0xcbf29ce484222325ull;
  hashBytes(&digest->rateHz, sizeof digest->rateHz, &hash);
  hashBytes(&digest->channels, sizeof digest->channels, &hash);
  std::vector<float> samples;
  std::uint64_t frames = 0;
  AudioDecoder::Result result;
  while ((result = decoder->next(&samples, &frames)) == AudioDecoder::Result::kFrames) {
    hashBytes(samples.data(), samples.size() * sizeof(float), &hash);
    digest->frames += frames;
  }
  digest->decodedToTheEnd = result == AudioDecoder::Result::kEnd;
  digest->damagedPackets = decoder->damagedPackets();
  digest->samplesHash = hash;
  return kOk;
}

}  // namespace audio
