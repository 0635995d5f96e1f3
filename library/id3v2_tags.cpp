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

namespace app::tag_format {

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

std::string writeMpeg(const std::string& path, const std::string& text) {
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

bool mpegFields(const std::string& path, std::vector<std::string>* fields) {
  TagLib::MPEG::File file(fileName(path), false);
  if (!file.isValid()) return false;
  if (file.hasID3v2Tag()) addFrames(file.ID3v2Tag(), fields);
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

}  // namespace app::tag_format
