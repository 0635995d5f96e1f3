// Headers that claim huge sizes (a 4 GiB data chunk, a 250 MB codec header, a 200 MB packet, a
// 256 MB tag) cost no more than the bytes the file really holds: each file is opened and played
// through, spectrum and level read all along, in a process of its own whose peak resident size
// and peak address space are measured.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/audio_test_files.h"
#include "tests/untrusted/crafted_files.h"

namespace untrusted_test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSecond = 44100;
constexpr std::uint32_t kFourGiB = 0xffffffffu;

// Limits for files of a few hundred kB, whatever they claim: resident, some tens of MB (the
// engine's own buffers); address space, no gigabytes even as untouched reservations.
constexpr long kFewTensOfMbKb = 48 * 1024;
constexpr long kMaxAddressSpaceGrowthKb = 1024 * 1024;
// A header may ask for the largest rate and channel count; the sample ring then takes its
// ceiling, 128 MiB, and no more.
constexpr long kLargestRingKb = 160 * 1024;

// Sanitizers show in the resident size: ThreadSanitizer keeps four bytes of shadow for each byte
// touched; AddressSanitizer an eighth of every allocation, touched or not, which here includes
// up to two untouched reservations of about 250 MB that demuxers make from a header.
#if defined(__SANITIZE_THREAD__)
constexpr long kShadowFactor = 5;
constexpr long kShadowExtraKb = 0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr long kShadowFactor = 1;
constexpr long kShadowExtraKb = 64 * 1024;
#else
constexpr long kShadowFactor = 1;
constexpr long kShadowExtraKb = 0;
#endif

struct ProbeResult {
  int code = -1;
  std::uint64_t lengthBytes = 0;
  long rssKb = -1;
  long vmKb = -1;
};

// Runs the memory probe on one file; nullopt when it did not report.
std::optional<ProbeResult> probe(const fs::path& file) {
  const std::string command = std::string("'") + UNTRUSTED_MEMORY_PROBE + "' '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  ProbeResult result;
  unsigned long long length = 0;
  const int fields = std::fscanf(pipe, "code=%d length=%llu rss_kb=%ld vm_kb=%ld", &result.code,
                                 &length, &result.rssKb, &result.vmKb);
  const int status = pclose(pipe);
  if (fields != 4 || status != 0) return std::nullopt;
  result.lengthBytes = length;
  return result;
}

struct ClaimCase {
  const char* name;
  const char* fileName;
  std::function<std::string(const fs::path& dir)> bytes;
  // The length when the file plays: the bytes it really holds. Unset: it may be refused.
  std::optional<std::uint64_t> lengthBytes;
  long maxResidentGrowthKb = kFewTensOfMbKb;
};

std::string mp4WithPatchedSampleTable(const fs::path& dir, std::size_t offset, std::uint32_t value) {
  const fs::path made = dir / "made.m4a";
  if (test_support::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1 -c:a aac '" +
                             made.string() + "'") != 0) {
    return "";
  }
  std::string bytes = test_support::readBytes(made);
  fs::remove(made);
  if (!patchBe32After(bytes, "stsz", offset, value)) return "";
  return bytes;
}

// Test names in failure messages instead of the case's bytes.
void PrintTo(const ClaimCase& c, std::ostream* out) { *out << c.name; }

const ClaimCase kCases[] = {
    {"WavDataChunkClaims4GiB", "huge.wav",
     [](const fs::path&) { return wav16(44100, 2, kFourGiB, kSecond); }, kSecond * 4},
    // The claim is one byte short of a whole frame count: a reader sizing by it gets odd sizes.
    {"WavDataChunkClaims4GiBMono", "huge-mono.wav",
     [](const fs::path&) { return wav16(44100, 1, kFourGiB - 1, kSecond / 2); }, kSecond},
    // Broadcast-extension history text of 200 MB declared before the audio.
    {"WavExtensionChunkClaims200MB", "bext.wav",
     [](const fs::path&) {
       return wav16(44100, 2, kSecond * 4, kSecond,
                    riffChunk("bext", 200'000'000, std::string(700, ' ')));
     },
     std::nullopt},
    {"MatroskaCodecPrivateClaims250MB", "private.mka",
     [](const fs::path&) {
       return matroskaPcm(ebml(0x63A2, "abc", 250'000'000), 250'000'000,
                          matroskaBlock(std::string(4096, '\0')));
     },
     std::nullopt},
    {"MatroskaBlockClaims200MB", "block.mka",
     [](const fs::path&) {
       return matroskaPcm("", 0,
                          matroskaBlock(std::string(4096, '\0')) +
                              matroskaBlock(std::string(4096, '\0'), 200'000'000));
     },
     std::nullopt},
    {"Mp3TagClaims256MB", "tagged.mp3",
     [](const fs::path&) {
       const std::string picture = std::string("\0image/png\0\x03\0", 13) + "\x89PNG";
       return id3v2Tag(0x0fffffff, id3v2Frame("APIC", 250'000'000, picture));
     },
     std::nullopt},
    // First sample of the table declared 2 GB: one packet claims it.
    {"Mp4SampleClaims2GB", "sample.m4a",
     [](const fs::path& dir) { return mp4WithPatchedSampleTable(dir, 16, 0x7fff0000u); },
     std::nullopt},
    // The sample table claims entries it does not hold: 240 MB of sizes, and 520 MB.
    {"Mp4SampleTableClaims60MEntries", "table.m4a",
     [](const fs::path& dir) { return mp4WithPatchedSampleTable(dir, 12, 60'000'000); },
     std::nullopt},
    {"Mp4SampleTableClaims130MEntries", "table-max.m4a",
     [](const fs::path& dir) { return mp4WithPatchedSampleTable(dir, 12, 130'000'000); },
     std::nullopt},
    // 1000 real frames under headers asking for the most the engine takes.
    {"WavHeaderClaims32Channels768kHz", "wide.wav",
     [](const fs::path&) { return wav16(768'000, 32, 1000 * 32 * 2, 1000); }, 1000 * 32 * 2,
     kLargestRingKb},
    {"WavHeaderClaims24Channels768kHz", "wide24.wav",
     [](const fs::path&) { return wav16(768'000, 24, 1000 * 24 * 2, 1000); }, 1000 * 24 * 2,
     kLargestRingKb},
};

class ClaimedSizeTest : public ::testing::TestWithParam<ClaimCase> {
 protected:
  test_support::TempDir dir_;
};

TEST_P(ClaimedSizeTest, CostsWhatTheFileHoldsNotWhatItClaims) {
  const ClaimCase& c = GetParam();
  const std::string bytes = c.bytes(dir_.path());
  ASSERT_FALSE(bytes.empty()) << "the crafted file could not be made";
  ASSERT_LT(bytes.size(), 1u << 20);
  test_support::writeBytes(dir_ / c.fileName, bytes);

  const auto result = probe(dir_ / c.fileName);
  ASSERT_TRUE(result.has_value()) << "the probe crashed or reported nothing";
  if (c.lengthBytes) {
    EXPECT_EQ(result->code, 0);
    EXPECT_EQ(result->lengthBytes, *c.lengthBytes);
  } else {
    EXPECT_TRUE(result->code == 0 || result->code == 5) << "code " << result->code;
  }
  EXPECT_LT(result->rssKb, c.maxResidentGrowthKb * kShadowFactor + kShadowExtraKb);
  EXPECT_LT(result->vmKb, kMaxAddressSpaceGrowthKb);
  std::printf("%s: code %d, length %llu, resident +%ld kB, address space +%ld kB\n", c.name,
              result->code, static_cast<unsigned long long>(result->lengthBytes), result->rssKb,
              result->vmKb);
}

INSTANTIATE_TEST_SUITE_P(Untrusted, ClaimedSizeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace untrusted_test
