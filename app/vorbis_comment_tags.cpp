// The tempo in a Vorbis comment's BPM field: FLAC, Ogg Vorbis, Opus.

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include "app/tag_format.h"

namespace app::tag_format {

namespace {

std::optional<std::string> bpmOf(TagLib::Ogg::XiphComment* comment) {
  if (comment == nullptr || !comment->contains("BPM")) return std::nullopt;
  return nonZero(comment->fieldListMap()["BPM"].front());
}

void addComment(TagLib::Ogg::XiphComment* comment, std::vector<std::string>* fields) {
  if (comment == nullptr) return;
  for (const auto& [key, values] : comment->fieldListMap()) {
    if (key == "BPM") continue;
    for (const TagLib::String& value : values) fields->push_back("xiph:" + key.to8Bit(true) + "=" + value.to8Bit(true));
  }
  for (TagLib::FLAC::Picture* picture : comment->pictureList()) {
    fields->push_back("picture:" + hashText(picture->render()));
  }
}

std::optional<std::string> readFlac(const std::string& path) {
  TagLib::FLAC::File file(fileName(path), false);
  return file.isValid() && file.hasXiphComment() ? bpmOf(file.xiphComment()) : std::nullopt;
}

std::string writeFlac(const std::string& path, const std::string& text) {
  TagLib::FLAC::File file(fileName(path), false);
  if (!file.isValid()) return "not a valid FLAC file";
  file.xiphComment(true)->addField("BPM", text, true);
  return file.save() ? "" : kSaveFailed;
}

bool flacFields(const std::string& path, std::vector<std::string>* fields) {
  TagLib::FLAC::File file(fileName(path), false);
  if (!file.isValid()) return false;
  if (file.hasXiphComment()) addComment(file.xiphComment(), fields);
  for (TagLib::FLAC::Picture* picture : file.pictureList()) {
    fields->push_back("picture:" + hashText(picture->render()));
  }
  if (file.hasID3v2Tag()) {
    for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList()) {
      const std::string id(frame->frameID().data(), frame->frameID().size());
      if (id != "TBPM") fields->push_back("id3v2:" + id + ":" + hashText(frame->render()));
    }
  }
  return true;
}

// Ogg Vorbis and Opus alike: the comment is the stream's second packet.
template <typename OggFile>
std::optional<std::string> readOgg(const std::string& path) {
  OggFile file(fileName(path), false);
  return file.isValid() ? bpmOf(file.tag()) : std::nullopt;
}

template <typename OggFile>
std::string writeOgg(const std::string& path, const std::string& text, const char* name) {
  OggFile file(fileName(path), false);
  if (!file.isValid()) return std::string("not a valid ") + name + " file";
  file.tag()->addField("BPM", text, true);
  return file.save() ? "" : kSaveFailed;
}

template <typename OggFile>
bool oggFields(const std::string& path, std::vector<std::string>* fields) {
  OggFile file(fileName(path), false);
  if (!file.isValid()) return false;
  addComment(file.tag(), fields);
  return true;
}

std::string writeVorbis(const std::string& path, const std::string& text) {
  return writeOgg<TagLib::Ogg::Vorbis::File>(path, text, "Ogg Vorbis");
}

std::string writeOpus(const std::string& path, const std::string& text) {
  return writeOgg<TagLib::Ogg::Opus::File>(path, text, "Opus");
}

}  // namespace

const TagFormat kFlac{TempoTagKind::kVorbisComment, readFlac, writeFlac, flacFields};
const TagFormat kOggVorbis{TempoTagKind::kVorbisComment, readOgg<TagLib::Ogg::Vorbis::File>, writeVorbis,
                           oggFields<TagLib::Ogg::Vorbis::File>};
const TagFormat kOpus{TempoTagKind::kVorbisComment, readOgg<TagLib::Ogg::Opus::File>, writeOpus,
                      oggFields<TagLib::Ogg::Opus::File>};

}  // namespace app::tag_format
