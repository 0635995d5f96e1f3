#include "library/tag_writer.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/infotag.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

std::string lowerExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

enum class Container { kNone, kMpeg, kWav, kAiff, kFlac, kVorbis, kOpus, kMp4, kWavPack };

Container containerOf(std::string_view path) {
  const std::string extension = lowerExtension(path);
  struct Named {
    const char* extension;
    Container container;
  };
  static constexpr Named kNamed[] = {
      {"mp3", Container::kMpeg},  {"wav", Container::kWav},     {"aif", Container::kAiff},
      {"aiff", Container::kAiff}, {"aifc", Container::kAiff},   {"flac", Container::kFlac},
      {"ogg", Container::kVorbis}, {"oga", Container::kVorbis}, {"opus", Container::kOpus},
      {"m4a", Container::kMp4},   {"m4b", Container::kMp4},     {"mp4", Container::kMp4},
      {"wv", Container::kWavPack},
  };
  for (const Named& named : kNamed) {
    if (extension == named.extension) return named.container;
  }
  return Container::kNone;
}

TagLib::FileName fileName(const std::string& path) { return TagLib::FileName(path.c_str()); }

// Saving keeps an ID3v2 tag's version; TagLib writes v2.3 and v2.4 only.
TagLib::ID3v2::Version keptVersion(const TagLib::ID3v2::Tag* tag, bool hadTag) {
  return hadTag && tag->header()->majorVersion() == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
}

void setTbpm(TagLib::ID3v2::Tag* tag, const std::string& text) {
  tag->removeFrames("TBPM");
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TBPM", TagLib::String::Latin1);
  frame->setText(TagLib::String(text, TagLib::String::Latin1));
  tag->addFrame(frame);
}

std::optional<std::string> nonZero(const TagLib::String& value) {
  const std::string text = value.stripWhiteSpace().to8Bit(true);
  if (text.empty() || std::strtod(text.c_str(), nullptr) == 0.0) return std::nullopt;
  return text;
}

std::optional<std::string> tbpmOf(TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return std::nullopt;
  const TagLib::ID3v2::FrameList& frames = tag->frameList("TBPM");
  if (frames.isEmpty()) return std::nullopt;
  return nonZero(frames.front()->toString());
}

std::optional<std::string> xiphBpmOf(TagLib::Ogg::XiphComment* comment) {
  if (comment == nullptr || !comment->contains("BPM")) return std::nullopt;
  return nonZero(comment->fieldListMap()["BPM"].front());
}

std::string hashText(const TagLib::ByteVector& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%zu bytes %016llx", static_cast<std::size_t>(bytes.size()),
                static_cast<unsigned long long>(hash));
  return text;
}

void addId3v2Frames(TagLib::ID3v2::Tag* tag, std::vector<std::string>* fields) {
  if (tag == nullptr) return;
  for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
    const std::string id(frame->frameID().data(), frame->frameID().size());
    if (id == "TBPM") continue;
    fields->push_back("id3v2:" + id + ":" + hashText(frame->render()));
  }
}

void addXiph(TagLib::Ogg::XiphComment* comment, std::vector<std::string>* fields) {
  if (comment == nullptr) return;
  for (const auto& [key, values] : comment->fieldListMap()) {
    if (key == "BPM") continue;
    for (const TagLib::String& value : values) fields->push_back("xiph:" + key.to8Bit(true) + "=" + value.to8Bit(true));
  }
  for (TagLib::FLAC::Picture* picture : comment->pictureList()) {
    fields->push_back("picture:" + hashText(picture->render()));
  }
}

}  // namespace

TempoTagKind tempoTagKind(std::string_view path) {
  switch (containerOf(path)) {
    case Container::kMpeg:
    case Container::kWav:
    case Container::kAiff:
      return TempoTagKind::kId3v2;
    case Container::kFlac:
    case Container::kVorbis:
    case Container::kOpus:
      return TempoTagKind::kVorbisComment;
    case Container::kMp4:
      return TempoTagKind::kMp4;
    case Container::kWavPack:
      return TempoTagKind::kApe;
    case Container::kNone:
      break;
  }
  return TempoTagKind::kNone;
}

std::string tempoTagText(TempoTagKind kind, double bpm) {
  char text[32];
  if (kind == TempoTagKind::kId3v2 || kind == TempoTagKind::kMp4) {
    std::snprintf(text, sizeof text, "%ld", std::lround(bpm));
  } else {
    std::snprintf(text, sizeof text, "%.1f", bpm);
  }
  return text;
}

std::optional<std::string> readTempoTag(const std::string& path, std::string_view formatName) {
  switch (containerOf(formatName)) {
    case Container::kMpeg: {
      TagLib::MPEG::File file(fileName(path), false);
      return file.isValid() && file.hasID3v2Tag() ? tbpmOf(file.ID3v2Tag()) : std::nullopt;
    }
    case Container::kWav: {
      TagLib::RIFF::WAV::File file(fileName(path), false);
      return file.isValid() && file.hasID3v2Tag() ? tbpmOf(file.ID3v2Tag()) : std::nullopt;
    }
    case Container::kAiff: {
      TagLib::RIFF::AIFF::File file(fileName(path), false);
      return file.isValid() && file.hasID3v2Tag() ? tbpmOf(file.tag()) : std::nullopt;
    }
    case Container::kFlac: {
      TagLib::FLAC::File file(fileName(path), false);
      return file.isValid() && file.hasXiphComment() ? xiphBpmOf(file.xiphComment()) : std::nullopt;
    }
    case Container::kVorbis: {
      TagLib::Ogg::Vorbis::File file(fileName(path), false);
      return file.isValid() ? xiphBpmOf(file.tag()) : std::nullopt;
    }
    case Container::kOpus: {
      TagLib::Ogg::Opus::File file(fileName(path), false);
      return file.isValid() ? xiphBpmOf(file.tag()) : std::nullopt;
    }
    case Container::kMp4: {
      TagLib::MP4::File file(fileName(path), false);
      if (!file.isValid() || !file.hasMP4Tag() || !file.tag()->contains("tmpo")) return std::nullopt;
      const int tmpo = file.tag()->item("tmpo").toInt();
      return tmpo > 0 ? std::optional<std::string>(std::to_string(tmpo)) : std::nullopt;
    }
    case Container::kWavPack: {
      TagLib::WavPack::File file(fileName(path), false);
      if (!file.isValid() || !file.hasAPETag()) return std::nullopt;
      const TagLib::APE::ItemListMap& items = file.APETag()->itemListMap();
      const auto item = items.find("BPM");
      return item == items.end() ? std::nullopt : nonZero(item->second.toString());
    }
    case Container::kNone:
      break;
  }
  return std::nullopt;
}

std::string writeTempoTag(const std::string& path, std::string_view formatName, double bpm) {
  const std::string text = tempoTagText(tempoTagKind(formatName), bpm);
  const char* const kSaveFailed = "TagLib could not save the file";
  switch (containerOf(formatName)) {
    case Container::kMpeg: {
      TagLib::MPEG::File file(fileName(path), false);
      if (!file.isValid()) return "not a valid MP3 file";
      const bool hadTag = file.hasID3v2Tag();
      TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
      const TagLib::ID3v2::Version version = keptVersion(tag, hadTag);
      setTbpm(tag, text);
      // Only the tags the file has are written (ID3v1 and APE as they were).
      return file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, version,
                       TagLib::File::DoNotDuplicate)
                 ? ""
                 : kSaveFailed;
    }
    case Container::kWav: {
      TagLib::RIFF::WAV::File file(fileName(path), false);
      if (!file.isValid()) return "not a valid WAV file";
      const bool hadTag = file.hasID3v2Tag();
      TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
      const TagLib::ID3v2::Version version = keptVersion(tag, hadTag);
      setTbpm(tag, text);
      const auto tags = file.hasInfoTag() ? TagLib::RIFF::WAV::File::AllTags : TagLib::RIFF::WAV::File::ID3v2;
      return file.save(tags, TagLib::File::StripNone, version) ? "" : kSaveFailed;
    }
    case Container::kAiff: {
      TagLib::RIFF::AIFF::File file(fileName(path), false);
      if (!file.isValid()) return "not a valid AIFF file";
      const bool hadTag = file.hasID3v2Tag();
      TagLib::ID3v2::Tag* tag = file.tag();
      const TagLib::ID3v2::Version version = keptVersion(tag, hadTag);
      setTbpm(tag, text);
      return file.save(version) ? "" : kSaveFailed;
    }
    case Container::kFlac: {
      TagLib::FLAC::File file(fileName(path), false);
      if (!file.isValid()) return "not a valid FLAC file";
      file.xiphComment(true)->addField("BPM", text, true);
      return file.save() ? "" : kSaveFailed;
    }
    case Container::kVorbis: {
      TagLib::Ogg::Vorbis::File file(fileName(path), false);
      if (!file.isValid()) return "not a valid Ogg Vorbis file";
      file.tag()->addField("BPM", text, true);
      return file.save() ? "" : kSaveFailed;
    }
    case Container::kOpus: {
      TagLib::Ogg::Opus::File file(fileName(path), false);
      if (!file.isValid()) return "not a valid Opus file";
      file.tag()->addField("BPM", text, true);
      return file.save() ? "" : kSaveFailed;
    }
    case Container::kMp4: {
      TagLib::MP4::File file(fileName(path), false);
      if (!file.isValid()) return "not a valid MP4 file";
      file.tag()->setItem("tmpo", TagLib::MP4::Item(std::atoi(text.c_str())));
      return file.save() ? "" : kSaveFailed;
    }
    case Container::kWavPack: {
      TagLib::WavPack::File file(fileName(path), false);
      if (!file.isValid()) return "not a valid WavPack file";
      file.APETag(true)->addValue("BPM", text, true);
      return file.save() ? "" : kSaveFailed;
    }
    case Container::kNone:
      break;
  }
  return "no tempo tag for this format";
}

std::optional<std::vector<std::string>> tagFieldsBesidesTempo(const std::string& path,
                                                              std::string_view formatName) {
  std::vector<std::string> fields;
  switch (containerOf(formatName)) {
    case Container::kMpeg: {
      TagLib::MPEG::File file(fileName(path), false);
      if (!file.isValid()) return std::nullopt;
      if (file.hasID3v2Tag()) addId3v2Frames(file.ID3v2Tag(), &fields);
      if (file.hasID3v1Tag()) fields.push_back("id3v1:" + hashText(file.ID3v1Tag()->render()));
      if (file.hasAPETag()) fields.push_back("ape:" + hashText(file.APETag()->render()));
      break;
    }
    case Container::kWav: {
      TagLib::RIFF::WAV::File file(fileName(path), false);
      if (!file.isValid()) return std::nullopt;
      if (file.hasID3v2Tag()) addId3v2Frames(file.ID3v2Tag(), &fields);
      if (file.hasInfoTag()) fields.push_back("info:" + hashText(file.InfoTag()->render()));
      break;
    }
    case Container::kAiff: {
      TagLib::RIFF::AIFF::File file(fileName(path), false);
      if (!file.isValid()) return std::nullopt;
      if (file.hasID3v2Tag()) addId3v2Frames(file.tag(), &fields);
      break;
    }
    case Container::kFlac: {
      TagLib::FLAC::File file(fileName(path), false);
      if (!file.isValid()) return std::nullopt;
      if (file.hasXiphComment()) addXiph(file.xiphComment(), &fields);
      for (TagLib::FLAC::Picture* picture : file.pictureList()) {
        fields.push_back("picture:" + hashText(picture->render()));
      }
      if (file.hasID3v2Tag()) addId3v2Frames(file.ID3v2Tag(), &fields);
      break;
    }
    case Container::kVorbis: {
      TagLib::Ogg::Vorbis::File file(fileName(path), false);
      if (!file.isValid()) return std::nullopt;
      addXiph(file.tag(), &fields);
      break;
    }
    case Container::kOpus: {
      TagLib::Ogg::Opus::File file(fileName(path), false);
      if (!file.isValid()) return std::nullopt;
      addXiph(file.tag(), &fields);
      break;
    }
    case Container::kMp4: {
      TagLib::MP4::File file(fileName(path), false);
      if (!file.isValid()) return std::nullopt;
      if (file.hasMP4Tag()) {
        for (const auto& [key, item] : file.tag()->itemMap()) {
          if (key == "tmpo") continue;
          std::string value;
          for (const TagLib::String& text : item.toStringList()) value += text.to8Bit(true) + ";";
          for (const TagLib::MP4::CoverArt& cover : item.toCoverArtList()) value += "picture:" + hashText(cover.data()) + ";";
          if (value.empty()) value = std::to_string(item.toInt());
          fields.push_back("mp4:" + key.to8Bit(true) + "=" + value);
        }
      }
      break;
    }
    case Container::kWavPack: {
      TagLib::WavPack::File file(fileName(path), false);
      if (!file.isValid()) return std::nullopt;
      if (file.hasAPETag()) {
        for (const auto& [key, item] : file.APETag()->itemListMap()) {
          if (key == "BPM") continue;
          fields.push_back("ape:" + key.to8Bit(true) + "=" + hashText(item.render()));
        }
      }
      if (file.hasID3v1Tag()) fields.push_back("id3v1:" + hashText(file.ID3v1Tag()->render()));
      break;
    }
    case Container::kNone:
      return std::nullopt;
  }
  std::sort(fields.begin(), fields.end());
  return fields;
}

}  // namespace app
