// The tempo in an ID3v2 tag's TBPM frame: MP3, WAV (its id3 chunk), AIFF (its ID3 chunk).

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include "library/tag_format.h"

namespace library::tag_format {

namespace {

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

std::optional<std::string> tbpmOf(TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return std::nullopt;
  const TagLib::ID3v2::FrameList& frames = tag->frameList("TBPM");
  if (frames.isEmpty()) return std::nullopt;
  return nonZero(frames.front()->toString());
}

void addFrames(TagLib::ID3v2::Tag* tag, std::vector<std::string>* fields) {
  for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
    const std::string id(frame->frameID().data(), frame->frameID().size());
    if (id == "TBPM") continue;
    fields->push_back("id3v2:" + id + ":" + hashText(frame->render()));
  }
}

std::optional<std::string> readMpeg(const std::string& path) {
  TagLib::MPEG::File file(fileName(path), false);
  return file.isValid() && file.hasID3v2Tag() ? tbpmOf(file.ID3v2Tag()) : std::nullopt;
}

// Whether an ID3v2 tag holds, besides TBPM, the ID3v1 tag's fields and nothing else: what a
// write into a file with an ID3v1 tag alone makes of it.
bool mirrorsId3v1(const TagLib::ID3v2::Tag& tag, const TagLib::ID3v1::Tag& v1) {
  int held = 0;
  for (TagLib::ID3v2::Frame* frame : tag.frameList()) {
    const TagLib::ByteVector& id = frame->frameID();
    if (id == "TBPM") continue;
    if (id != "TIT2" && id != "TPE1" && id != "TALB" && id != "COMM" && id != "TCON" && id != "TDRC" &&
        id != "TYER" && id != "TRCK") {
      return false;
    }
    ++held;
  }
  const int fields = !v1.title().isEmpty() + !v1.artist().isEmpty() + !v1.album().isEmpty() +
                     !v1.comment().isEmpty() + !v1.genre().isEmpty() + (v1.year() > 0) + (v1.track() > 0);
  return held == fields && tag.title() == v1.title() && tag.artist() == v1.artist() &&
         tag.album() == v1.album() && tag.comment() == v1.comment() && tag.genre() == v1.genre() &&
         tag.year() == v1.year() && tag.track() == v1.track();
}

std::string writeMpeg(const std::string& path, const std::string& text) {
  TagLib::MPEG::File file(fileName(path), false);
  if (!file.isValid()) return "not a valid MP3 file";
  const bool hadTag = file.hasID3v2Tag();
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
  const TagLib::ID3v2::Version version = keptVersion(tag, hadTag);
  // A new ID3v2 tag beside an ID3v1 one gets its fields too: readers that prefer the ID3v2 tag
  // (FFmpeg, and so ringbeat's own titles) would otherwise see the tempo alone.
  if (!hadTag && file.hasID3v1Tag()) TagLib::Tag::duplicate(file.ID3v1Tag(), tag, false);
  setTbpm(tag, text);
  // Only the tags the file has are written (ID3v1 and APE as they were).
  return file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, version,
                   TagLib::File::DoNotDuplicate)
             ? ""
             : kSaveFailed;
}

bool mpegFields(const std::string& path, std::vector<std::string>* fields) {
  TagLib::MPEG::File file(fileName(path), false);
  if (!file.isValid()) return false;
  // An ID3v1 tag alone, or beside an ID3v2 tag that only mirrors it, lists alike: the write
  // into such a file adds the mirror.
  if (file.hasID3v1Tag() && (!file.hasID3v2Tag() || mirrorsId3v1(*file.ID3v2Tag(), *file.ID3v1Tag()))) {
    fields->push_back("id3v2: the ID3v1 tag's fields");
  } else if (file.hasID3v2Tag()) {
    addFrames(file.ID3v2Tag(), fields);
  }
  if (file.hasID3v1Tag()) fields->push_back("id3v1:" + hashText(file.ID3v1Tag()->render()));
  if (file.hasAPETag()) fields->push_back("ape:" + hashText(file.APETag()->render()));
  return true;
}

std::optional<std::string> readWav(const std::string& path) {
  TagLib::RIFF::WAV::File file(fileName(path), false);
  return file.isValid() && file.hasID3v2Tag() ? tbpmOf(file.ID3v2Tag()) : std::nullopt;
}

std::string writeWav(const std::string& path, const std::string& text) {
  TagLib::RIFF::WAV::File file(fileName(path), false);
  if (!file.isValid()) return "not a valid WAV file";
  const bool hadTag = file.hasID3v2Tag();
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
  const TagLib::ID3v2::Version version = keptVersion(tag, hadTag);
  setTbpm(tag, text);
  const auto tags = file.hasInfoTag() ? TagLib::RIFF::WAV::File::AllTags : TagLib::RIFF::WAV::File::ID3v2;
  return file.save(tags, TagLib::File::StripNone, version) ? "" : kSaveFailed;
}

bool wavFields(const std::string& path, std::vector<std::string>* fields) {
  TagLib::RIFF::WAV::File file(fileName(path), false);
  if (!file.isValid()) return false;
  if (file.hasID3v2Tag()) addFrames(file.ID3v2Tag(), fields);
  if (file.hasInfoTag()) fields->push_back("info:" + hashText(file.InfoTag()->render()));
  return true;
}

std::optional<std::string> readAiff(const std::string& path) {
  TagLib::RIFF::AIFF::File file(fileName(path), false);
  return file.isValid() && file.hasID3v2Tag() ? tbpmOf(file.tag()) : std::nullopt;
}

std::string writeAiff(const std::string& path, const std::string& text) {
  TagLib::RIFF::AIFF::File file(fileName(path), false);
  if (!file.isValid()) return "not a valid AIFF file";
  const bool hadTag = file.hasID3v2Tag();
  TagLib::ID3v2::Tag* tag = file.tag();
  const TagLib::ID3v2::Version version = keptVersion(tag, hadTag);
  setTbpm(tag, text);
  return file.save(version) ? "" : kSaveFailed;
}

bool aiffFields(const std::string& path, std::vector<std::string>* fields) {
  TagLib::RIFF::AIFF::File file(fileName(path), false);
  if (!file.isValid()) return false;
  if (file.hasID3v2Tag()) addFrames(file.tag(), fields);
  return true;
}

template <typename File>
bool holdsId3v2(const std::string& path) {
  File file(fileName(path), false);
  return file.isValid() && file.hasID3v2Tag();
}

}  // namespace

const TagFormat kMpeg{TempoTagKind::kId3v2, readMpeg, writeMpeg, mpegFields, holdsId3v2<TagLib::MPEG::File>};
const TagFormat kWav{TempoTagKind::kId3v2, readWav, writeWav, wavFields, holdsId3v2<TagLib::RIFF::WAV::File>};
const TagFormat kAiff{TempoTagKind::kId3v2, readAiff, writeAiff, aiffFields, holdsId3v2<TagLib::RIFF::AIFF::File>};

}  // namespace library::tag_format
