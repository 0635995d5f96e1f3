// Prints the tempo TagLib reads from each file named, one line each: "BPM" of its unified
// properties (ID3v2 TBPM, Vorbis and APE BPM, MP4 tmpo), or "-" when it holds none.

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <cstdio>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    TagLib::FileRef file(argv[i], false);
    const TagLib::PropertyMap properties = file.isNull() ? TagLib::PropertyMap() : file.file()->properties();
    const auto bpm = properties.find("BPM");
    std::printf("%s\n", bpm == properties.end() || bpm->second.isEmpty()
                            ? "-"
                            : bpm->second.front().to8Bit(true).c_str());
  }
  return 0;
}
