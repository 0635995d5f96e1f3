// The tempo in an MP4 file's tmpo item (a 16-bit integer): .m4a, .m4b, .mp4.

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <cstdlib>

#include "library/tag_format.h"

namespace library::tag_format {

namespace {

std::optional<std::string> readMp4(const std::string& path) {
  TagLib::MP4::File file(fileName(path), false);
  if (!file.isValid() || !file.hasMP4Tag() || !file.tag()->contains("tmpo")) return std::nullopt;
  const int tmpo = file.tag()->item("tmpo").toInt();
  return tmpo > 0 ? std::optional<std::string>(std::to_string(tmpo)) : std::nullopt;
}

std::string writeMp4(const std::string& path, const std::string& text) {
  TagLib::MP4::File file(fileName(path), false);
  if (!file.isValid()) return "not a valid MP4 file";
  file.tag()->setItem("tmpo", TagLib::MP4::Item(std::atoi(text.c_str())));
  return file.save() ? "" : kSaveFailed;
}

bool mp4Fields(const std::string& path, std::vector<std::string>* fields) {
  TagLib::MP4::File file(fileName(path), false);
  if (!file.isValid()) return false;
  if (!file.hasMP4Tag()) return true;
  for (const auto& [key, item] : file.tag()->itemMap()) {
    if (key == "tmpo") continue;
    std::string value;
    for (const TagLib::String& text : item.toStringList()) value += text.to8Bit(true) + ";";
    for (const TagLib::MP4::CoverArt& cover : item.toCoverArtList()) value += "picture:" + hashText(cover.data()) + ";";
    if (value.empty()) value = std::to_string(item.toInt());
    fields->push_back("mp4:" + key.to8Bit(true) + "=" + value);
  }
  return true;
}

bool holdsMp4Tag(const std::string& path) {
  TagLib::MP4::File file(fileName(path), false);
  return file.isValid() && file.hasMP4Tag();
}

}  // namespace

const TagFormat kMp4{TempoTagKind::kMp4, readMp4, writeMp4, mp4Fields, holdsMp4Tag};

}  // namespace library::tag_format
