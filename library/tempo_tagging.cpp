#include "library/tempo_tagging.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "library/tag_writer.h"
#include "audio/engine.h"
#include "audio/media_digest.h"

namespace library {

namespace {

// FFmpeg's names of the tempo fields (ID3v2 TBPM, Vorbis and APE BPM, MP4 tmpo), lower-cased.
bool isTempoTag(const std::string& entry) {
  const std::size_t colon = entry.find(':');
  const std::size_t keyStart = entry.starts_with("s") && colon != std::string::npos ? colon + 1 : 0;
  const std::string key = entry.substr(keyStart, entry.find('=') - keyStart);
  return key == "tbpm" || key == "bpm" || key == "tmpo";
}

// The entries but the tempo, sorted: TagLib may write a tag's fields in another order.
std::vector<std::string> withoutTempo(std::vector<std::string> tags) {
  tags.erase(std::remove_if(tags.begin(), tags.end(), isTempoTag), tags.end());
  std::sort(tags.begin(), tags.end());
  return tags;
}

// The first entry one list has and the other lacks, for the message.
std::string firstDifference(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  for (const std::string& entry : before) {
    if (std::find(after.begin(), after.end(), entry) == after.end()) return "lost '" + entry + "'";
  }
  for (const std::string& entry : after) {
    if (std::find(before.begin(), before.end(), entry) == before.end()) return "gained '" + entry + "'";
  }
  return "the order changed";
}

// Why the copy does not hold the same music, tags and pictures as the original, or "".
// hadTag: the original held the tag the tempo went into. When it did not, FFmpeg's view of
// the tags may change with nothing lost (it shows an MP3's ID3v1 tag only while there is no
// ID3v2 tag); TagLib's listing of every tag's fields, compared before, checks those.
std::string differences(const audio::MediaDigest& original, const audio::MediaDigest& copy, bool hadTag) {
  if (!copy.decodedToTheEnd || copy.frames != original.frames ||
      copy.samplesHash != original.samplesHash || copy.rateHz != original.rateHz ||
      copy.channels != original.channels) {
    return "the tagged copy does not decode to the same samples";
  }
  if (copy.pictures != original.pictures) return "the tagged copy lost or changed a picture";
  if (hadTag && withoutTempo(copy.tags) != withoutTempo(original.tags)) {
    return "the tagged copy's other tags differ (" +
           firstDifference(withoutTempo(original.tags), withoutTempo(copy.tags)) + ")";
  }
  return {};
}

}  // namespace

std::string damageOf(std::uint64_t damagedPackets, std::uint64_t decodedFrames,
                     std::uint64_t declaredFrames, int rateHz) {
  if (damagedPackets > 0) {
    return "analysed with a damaged stretch (" + std::to_string(damagedPackets) +
           (damagedPackets == 1 ? " packet" : " packets") + " could not be read or decoded)";
  }
  // Encoders' delay and padding make a whole file differ from its header by a few
  // milliseconds; a truncated one falls short by more.
  const std::uint64_t tolerance = static_cast<std::uint64_t>(rateHz) / 10;
  if (rateHz > 0 && declaredFrames > decodedFrames + tolerance) {
    char text[128];
    std::snprintf(text, sizeof text, "analysed with a damaged stretch (its audio ends at %.1f s, its header says %.1f s)",
                  static_cast<double>(decodedFrames) / rateHz,
                  static_cast<double>(declaredFrames) / rateHz);
    return text;
  }
  return {};
}

std::string damageOf(const audio::MediaDigest& digest) {
  return damageOf(digest.damagedPackets, digest.frames, digest.declaredFrames, digest.rateHz);
}

std::string writeTempoSafely(const std::string& path, double bpm, const FileSnapshot& snapshot,
                             std::string* damage) {
  if (tempoTagKind(path) == TempoTagKind::kNone) return "no tempo tag for this format: left as it is";
  if (std::string refusal = replaceRefusal(path, snapshot); !refusal.empty()) return refusal;
  const std::optional<std::vector<std::string>> fields = tagFieldsBesidesTempo(path, path);
  const bool hadTag = holdsTempoTagKind(path, path);
  if (!fields) return "its tags cannot be read as its name's format says";
  audio::MediaDigest original;
  if (const int code = audio::digestMedia(path, &original); code != audio::kOk) {
    return std::string("cannot read its audio: ") + audio::errorText(code);
  }
  if (!original.decodedToTheEnd) return "its audio cannot be read to the end: left as it is";
  if (damage != nullptr) *damage = damageOf(original);

  SafeReplace replace;
  if (std::string failure = replace.begin(path, snapshot); !failure.empty()) return failure;
  if (std::string failure = writeTempoTag(replace.copyPath(), path, bpm); !failure.empty()) {
    return failure;
  }
  if (readTempoTag(replace.copyPath(), path) != tempoTagText(tempoTagKind(path), bpm)) {
    return "the tempo does not read back from the tagged copy";
  }
  const std::optional<std::vector<std::string>> copyFields = tagFieldsBesidesTempo(replace.copyPath(), path);
  if (copyFields != fields) {
    return "the tagged copy's other tags differ (" +
           (copyFields ? firstDifference(*fields, *copyFields) : std::string("unreadable")) + ")";
  }
  audio::MediaDigest copy;
  if (const int code = audio::digestMedia(replace.copyPath(), &copy); code != audio::kOk) {
    return std::string("the tagged copy cannot be read: ") + audio::errorText(code);
  }
  if (std::string difference = differences(original, copy, hadTag); !difference.empty()) return difference;
  return replace.commit();
}

}  // namespace library
