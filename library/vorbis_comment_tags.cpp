// The tempo in a Vorbis comment's BPM field: FLAC, Ogg Vorbis, Opus.
//
// The comment is read and written as its bytes, not through TagLib's map of it, which drops
// empty fields and fields without '=', upper-cases the keys and sorts them: every other field
// stays as it was, where it was; the BPM field takes the place of the first one the comment had,
// or comes last. In an Ogg file the comment is the stream's second packet (TagLib pages it);
// in a FLAC file its metadata block is replaced where it stands, the padding after it giving or
// taking the difference, so the other blocks and the audio stay as they were.

#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>

#include <cstdint>
#include <string_view>

#include "library/tag_format.h"

namespace library::tag_format {

namespace {

// A comment as its bytes: the vendor, the fields in order, and whatever followed the list (the
// Vorbis framing bit, Opus's kept binary data).
struct Comment {
  std::string vendor;
  std::vector<std::string> fields;
  std::string rest;
};

std::uint32_t littleEndian(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

void appendLittleEndian(std::uint32_t value, std::string* out) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>((value >> shift) & 0xff));
}

// Reads bytes as a comment; false when its lengths run past the end.
bool parseComment(std::string_view bytes, Comment* comment) {
  std::size_t at = 0;
  auto take = [&bytes, &at](std::string* out) {
    if (bytes.size() - at < 4) return false;
    const std::uint32_t size = littleEndian(bytes, at);
    at += 4;
    if (bytes.size() - at < size) return false;
    out->assign(bytes.substr(at, size));
    at += size;
    return true;
  };
  if (!take(&comment->vendor) || bytes.size() - at < 4) return false;
  const std::uint32_t count = littleEndian(bytes, at);
  at += 4;
  // Each field takes at least its length's 4 bytes: a count beyond that is damage.
  if (count > (bytes.size() - at) / 4) return false;
  comment->fields.resize(count);
  for (std::string& field : comment->fields) {
    if (!take(&field)) return false;
  }
  comment->rest.assign(bytes.substr(at));
  return true;
}

std::string renderComment(const Comment& comment) {
  std::string out;
  appendLittleEndian(static_cast<std::uint32_t>(comment.vendor.size()), &out);
  out += comment.vendor;
  appendLittleEndian(static_cast<std::uint32_t>(comment.fields.size()), &out);
  for (const std::string& field : comment.fields) {
    appendLittleEndian(static_cast<std::uint32_t>(field.size()), &out);
    out += field;
  }
  return out + comment.rest;
}

// Keys compare without case (ASCII), as the Vorbis comment's rules say.
bool isBpmField(std::string_view field) {
  if (field.size() < 4 || field[3] != '=') return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((field[i] & ~0x20) != "BPM"[i]) return false;
  }
  return true;
}

std::optional<std::string> bpmOf(const Comment& comment) {
  for (const std::string& field : comment.fields) {
    if (isBpmField(field)) return nonZero(TagLib::String(field.substr(4), TagLib::String::UTF8));
  }
  return std::nullopt;
}

void setBpm(Comment* comment, const std::string& text) {
  std::vector<std::string> fields;
  bool placed = false;
  for (std::string& field : comment->fields) {
    if (!isBpmField(field)) {
      fields.push_back(std::move(field));
    } else if (!placed) {
      fields.push_back("BPM=" + text);
      placed = true;
    }
  }
  if (!placed) fields.push_back("BPM=" + text);
  comment->fields = std::move(fields);
}

// The fields but the tempo, numbered so the order counts once the list is sorted.
void addComment(const Comment& comment, std::vector<std::string>* fields) {
  fields->push_back("vorbis vendor:" + comment.vendor);
  std::size_t index = 0;
  for (const std::string& field : comment.fields) {
    if (isBpmField(field)) continue;
    char number[16];
    std::snprintf(number, sizeof number, "%06zu", index++);
    fields->push_back("vorbis " + std::string(number) + ":" + hashText(TagLib::ByteVector(field.data(), static_cast<unsigned>(field.size()))));
  }
  fields->push_back("vorbis after:" + hashText(TagLib::ByteVector(comment.rest.data(), static_cast<unsigned>(comment.rest.size()))));
}

std::string_view view(const TagLib::ByteVector& bytes) { return {bytes.data(), bytes.size()}; }

// Ogg Vorbis and Opus alike: the comment packet is the header's magic, then the comment.
template <typename OggFile>
std::optional<Comment> oggComment(OggFile& file, std::string_view magic) {
  if (!file.isValid()) return std::nullopt;
  const TagLib::ByteVector packet = file.packet(1);
  Comment comment;
  if (!view(packet).starts_with(magic) || !parseComment(view(packet).substr(magic.size()), &comment)) {
    return std::nullopt;
  }
  return comment;
}

template <typename OggFile, const char* kMagic>
std::optional<std::string> readOgg(const std::string& path) {
  OggFile file(fileName(path), false);
  const std::optional<Comment> comment = oggComment(file, kMagic);
  return comment ? bpmOf(*comment) : std::nullopt;
}

template <typename OggFile, const char* kMagic>
std::string writeOgg(const std::string& path, const std::string& text) {
  OggFile file(fileName(path), false);
  std::optional<Comment> comment = oggComment(file, kMagic);
  if (!comment) return "its Vorbis comment cannot be read";
  setBpm(&*comment, text);
  const std::string packet = kMagic + renderComment(*comment);
  file.setPacket(1, TagLib::ByteVector(packet.data(), static_cast<unsigned>(packet.size())));
  // The pages as Ogg writes them, the packet as it is (not the format's own rendering of it).
  return file.TagLib::Ogg::File::save() ? "" : kSaveFailed;
}

template <typename OggFile, const char* kMagic>
bool oggFields(const std::string& path, std::vector<std::string>* fields) {
  OggFile file(fileName(path), false);
  const std::optional<Comment> comment = oggComment(file, kMagic);
  if (!comment) return false;
  addComment(*comment, fields);
  return true;
}

template <typename OggFile, const char* kMagic>
bool oggHoldsComment(const std::string& path) {
  OggFile file(fileName(path), false);
  return oggComment(file, kMagic).has_value();
}

constexpr char kVorbisMagic[] = "\x03vorbis";
constexpr char kOpusMagic[] = "OpusTags";

// A FLAC file's metadata: where its blocks stand, from the "fLaC" marker (after an ID3v2 tag,
// if any) to the first audio frame.
struct FlacBlock {
  int type = 0;
  std::size_t offset = 0;  // of its 4-byte header
  std::size_t size = 0;    // of its data
};
constexpr int kStreamInfo = 0;
constexpr int kPadding = 1;
constexpr int kVorbisComment = 4;
constexpr std::size_t kMaxBlockSize = (1u << 24) - 1;

std::optional<std::vector<FlacBlock>> flacBlocks(TagLib::FLAC::File& file) {
  if (!file.isValid()) return std::nullopt;
  std::size_t at = 0;
  file.seek(0);
  const TagLib::ByteVector id3 = file.readBlock(10);
  if (id3.size() == 10 && id3.startsWith("ID3")) {
    std::size_t size = 0;
    for (int i = 6; i < 10; ++i) size = size << 7 | (static_cast<unsigned char>(id3[i]) & 0x7f);
    at = 10 + size + ((id3[5] & 0x10) != 0 ? 10 : 0);
  }
  file.seek(static_cast<long>(at));
  if (file.readBlock(4) != "fLaC") return std::nullopt;
  at += 4;
  std::vector<FlacBlock> blocks;
  for (bool last = false; !last;) {
    file.seek(static_cast<long>(at));
    const TagLib::ByteVector header = file.readBlock(4);
    if (header.size() != 4) return std::nullopt;
    last = (header[0] & 0x80) != 0;
    const FlacBlock block{header[0] & 0x7f, at, header.toUInt(1U, 3U, true)};
    if ((blocks.empty() && block.type != kStreamInfo) || block.type == 127) return std::nullopt;
    blocks.push_back(block);
    at += 4 + block.size;
    if (at > static_cast<std::size_t>(file.length())) return std::nullopt;
  }
  return blocks;
}

std::optional<Comment> flacComment(TagLib::FLAC::File& file, const std::vector<FlacBlock>& blocks) {
  Comment comment;
  for (const FlacBlock& block : blocks) {
    if (block.type != kVorbisComment) continue;
    file.seek(static_cast<long>(block.offset + 4));
    const TagLib::ByteVector data = file.readBlock(static_cast<unsigned long>(block.size));
    if (data.size() != block.size || !parseComment(view(data), &comment)) return std::nullopt;
    return comment;
  }
  return comment;  // none: an empty one
}

std::string blockHeader(int type, bool last, std::size_t size) {
  return {static_cast<char>(type | (last ? 0x80 : 0)), static_cast<char>(size >> 16 & 0xff),
          static_cast<char>(size >> 8 & 0xff), static_cast<char>(size & 0xff)};
}

std::optional<std::string> readFlac(const std::string& path) {
  TagLib::FLAC::File file(fileName(path), false);
  const std::optional<std::vector<FlacBlock>> blocks = flacBlocks(file);
  const std::optional<Comment> comment = blocks ? flacComment(file, *blocks) : std::nullopt;
  return comment ? bpmOf(*comment) : std::nullopt;
}

std::string writeFlac(const std::string& path, const std::string& text) {
  TagLib::FLAC::File file(fileName(path), false);
  const std::optional<std::vector<FlacBlock>> blocks = flacBlocks(file);
  std::optional<Comment> comment = blocks ? flacComment(file, *blocks) : std::nullopt;
  if (!comment) return "not a valid FLAC file";
  setBpm(&*comment, text);
  const std::string data = renderComment(*comment);
  if (data.size() > kMaxBlockSize) return "its Vorbis comment would be too long for FLAC";
  // The comment's block where it stood (after STREAMINFO when there was none), the first
  // padding block after it shrunk or grown by the difference where it can be.
  std::size_t start = blocks->front().offset + 4 + blocks->front().size;  // what is replaced
  std::size_t replaced = 0;
  bool last = blocks->size() == 1;
  std::size_t next = 1;  // the block after the replaced stretch
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    if ((*blocks)[i].type == kVorbisComment) {
      start = (*blocks)[i].offset;
      replaced = 4 + (*blocks)[i].size;
      last = i + 1 == blocks->size();
      next = i + 1;
      break;
    }
  }
  std::string bytes = blockHeader(kVorbisComment, last, data.size()) + data;
  if (!last && (*blocks)[next].type == kPadding) {
    const FlacBlock& padding = (*blocks)[next];
    const std::size_t room = replaced + 4 + padding.size;
    if (bytes.size() + 4 <= room) {
      bytes[0] = static_cast<char>(kVorbisComment);
      const bool paddingLast = next + 1 == blocks->size();
      const std::size_t left = room - bytes.size() - 4;
      bytes += blockHeader(kPadding, paddingLast, left) + std::string(left, '\0');
      replaced = room;
    }
  }
  if (replaced == 0 && blocks->size() == 1) {
    // STREAMINFO was the last block: it is no longer.
    file.seek(static_cast<long>(blocks->front().offset));
    TagLib::ByteVector header = file.readBlock(1);
    header[0] = static_cast<char>(header[0] & 0x7f);
    file.seek(static_cast<long>(blocks->front().offset));
    file.writeBlock(header);
  }
  file.insert(TagLib::ByteVector(bytes.data(), static_cast<unsigned>(bytes.size())),
              static_cast<unsigned long>(start), static_cast<unsigned long>(replaced));
  return "";
}

bool flacFields(const std::string& path, std::vector<std::string>* fields) {
  TagLib::FLAC::File file(fileName(path), false);
  const std::optional<std::vector<FlacBlock>> blocks = flacBlocks(file);
  const std::optional<Comment> comment = blocks ? flacComment(file, *blocks) : std::nullopt;
  if (!comment) return false;
  addComment(*comment, fields);
  // The other blocks (pictures, seek table, cue sheet, applications) byte for byte, in order;
  // padding is room, not content.
  std::size_t index = 0;
  for (const FlacBlock& block : *blocks) {
    if (block.type == kVorbisComment || block.type == kPadding) continue;
    file.seek(static_cast<long>(block.offset + 4));
    char number[16];
    std::snprintf(number, sizeof number, "%06zu", index++);
    fields->push_back("flac block " + std::string(number) + ":" + std::to_string(block.type) + ":" +
                      hashText(file.readBlock(static_cast<unsigned long>(block.size))));
  }
  if (file.hasID3v2Tag()) fields->push_back("id3v2:" + hashText(file.ID3v2Tag()->render()));
  if (file.hasID3v1Tag()) fields->push_back("id3v1:" + hashText(file.ID3v1Tag()->render()));
  return true;
}

bool flacHoldsComment(const std::string& path) {
  TagLib::FLAC::File file(fileName(path), false);
  return file.isValid() && file.hasXiphComment();
}

}  // namespace

const TagFormat kFlac{TempoTagKind::kVorbisComment, readFlac, writeFlac, flacFields, flacHoldsComment};
const TagFormat kOggVorbis{TempoTagKind::kVorbisComment, readOgg<TagLib::Ogg::Vorbis::File, kVorbisMagic>,
                           writeOgg<TagLib::Ogg::Vorbis::File, kVorbisMagic>,
                           oggFields<TagLib::Ogg::Vorbis::File, kVorbisMagic>,
                           oggHoldsComment<TagLib::Ogg::Vorbis::File, kVorbisMagic>};
const TagFormat kOpus{TempoTagKind::kVorbisComment, readOgg<TagLib::Ogg::Opus::File, kOpusMagic>,
                      writeOgg<TagLib::Ogg::Opus::File, kOpusMagic>, oggFields<TagLib::Ogg::Opus::File, kOpusMagic>,
                      oggHoldsComment<TagLib::Ogg::Opus::File, kOpusMagic>};

}  // namespace library::tag_format
