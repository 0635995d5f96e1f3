// The tempo in an APEv2 tag's BPM item: WavPack.

#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/wavpackfile.h>

#include "library/tag_format.h"

namespace library::tag_format {

namespace {

std::optional<std::string> readWavPack(const std::string& path) {
  TagLib::WavPack::File file(fileName(path), false);
  if (!file.isValid() || !file.hasAPETag()) return std::nullopt;
  const TagLib::APE::ItemListMap& items = file.APETag()->itemListMap();
  const auto item = items.find("BPM");
  return item == items.end() ? std::nullopt : nonZero(item->second.toString());
}

std::string writeWavPack(const std::string& path, const std::string& text) {
  TagLib::WavPack::File file(fileName(path), false);
  if (!file.isValid()) return "not a valid WavPack file";
  file.APETag(true)->addValue("BPM", text, true);
  return file.save() ? "" : kSaveFailed;
}

bool wavPackFields(const std::string& path, std::vector<std::string>* fields) {
  TagLib::WavPack::File file(fileName(path), false);
  if (!file.isValid()) return false;
  if (file.hasAPETag()) {
    for (const auto& [key, item] : file.APETag()->itemListMap()) {
      if (key == "BPM") continue;
      fields->push_back("ape:" + key.to8Bit(true) + "=" + hashText(item.render()));
    }
  }
  if (file.hasID3v1Tag()) fields->push_back("id3v1:" + hashText(file.ID3v1Tag()->render()));
  return true;
}

bool holdsApeTag(const std::string& path) {
  TagLib::WavPack::File file(fileName(path), false);
  return file.isValid() && file.hasAPETag();
}

}  // namespace

const TagFormat kWavPack{TempoTagKind::kApe, readWavPack, writeWavPack, wavPackFields, holdsApeTag};

}  // namespace library::tag_format
