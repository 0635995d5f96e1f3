#include "tests/support/audio_test_files.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sys/wait.h>
#include <fstream>
#include <stdexcept>

namespace test_support {

namespace {

std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ringbeat-audio-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<float> makeSignal(std::uint64_t frames, int channels,
                              const std::function<float(std::uint64_t, int)>& sample) {
  std::vector<float> out(frames * static_cast<std::uint64_t>(channels));
  for (std::uint64_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) out[f * static_cast<std::uint64_t>(channels) + c] = sample(f, c);
  }
  return out;
}

int runCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ffmpegConvert(const std::filesystem::path& source, const std::string& arguments,
                   const std::filesystem::path& target) {
  return runCommand("ffmpeg -nostdin -v error -y -i " + quoted(source) + " " + arguments + " " +
                    quoted(target)) == 0;
}

std::optional<std::uint64_t> ffmpegDecodedFrames(const std::filesystem::path& file) {
  // Mono 16-bit output: two bytes per frame, whatever the file's channel count. Counted here,
  // not by a pipe into wc, so that ffmpeg's own exit status is the one pclose returns.
  const std::string command = "ffmpeg -nostdin -v error -i " + quoted(file) + " -f s16le -ac 1 -";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::uint64_t bytes = 0;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes += n;
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return bytes / 2;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support
