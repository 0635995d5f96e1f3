#include "programs/ringbeat-render/batch_plan.h"

#include "library/audio_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <system_error>

namespace render_tool {

using library::MediaWalk;
using library::WalkProblem;
using library::WalkedFile;
using library::isRenderOutputName;
using library::walkInputs;

namespace {

void replaceAll(std::string* text, std::string_view key, const std::string& value) {
  for (std::size_t at = text->find(key); at != std::string::npos;
       at = text->find(key, at + value.size())) {
    text->replace(at, key.size(), value);
  }
}

}  // namespace

std::optional<Shard> parseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  Shard shard;
  const auto read = [](std::string_view digits, std::uint64_t* value) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
    return failure == std::errc{} && end == digits.data() + digits.size();
  };
  if (!read(text.substr(0, slash), &shard.index) || !read(text.substr(slash + 1), &shard.count) ||
      shard.count == 0 || shard.count > 1000000 || shard.index >= shard.count) {
    return std::nullopt;
  }
  return shard;
}

bool listInputs(const std::vector<std::filesystem::path>& operands,
                std::vector<BatchInput>* inputs, std::string* error) {
  namespace fs = std::filesystem;
  std::vector<BatchInput> found;
  for (const fs::path& operand : operands) {
    std::error_code code;
    const fs::file_status status = fs::status(operand, code);
    if (code || !fs::exists(status)) {
      return *error = "'" + operand.string() + "' does not exist", false;
    }
    if (!fs::is_directory(status)) {
      found.push_back({operand, operand.filename()});
      continue;
    }
    const MediaWalk walk = walkInputs({operand.native()}, {.linksOutside = true,
                                                           .audioOnly = true,
                                                           .passOver = isRenderOutputName});
    if (!walk.problems.empty()) {
      const WalkProblem& problem = walk.problems.front();
      return *error = "cannot read '" + problem.path + "': " + problem.reason, false;
    }
    for (const WalkedFile& file : walk.files) {
      const fs::path path(file.path);
      found.push_back({path, path.lexically_relative(operand)});
    }
  }
  std::sort(found.begin(), found.end(), [](const BatchInput& a, const BatchInput& b) {
    return a.file.native() < b.file.native();
  });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const BatchInput& a, const BatchInput& b) {
                            return a.file.native() == b.file.native();
                          }),
              found.end());
  *inputs = std::move(found);
  return true;
}

std::filesystem::path outputNameFor(std::string_view pattern, const BatchInput& input) {
  std::string name(pattern);
  replaceAll(&name, "{stem}", input.file.stem().native());
  replaceAll(&name, "{parent}", input.file.parent_path().filename().native());
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return {};
  }
  return name;
}

std::uint64_t pathHash(const std::filesystem::path& relative) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : relative.native()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool inShard(const std::filesystem::path& relative, const Shard& shard) {
  return pathHash(relative) % shard.count == shard.index;
}

BatchPlan planBatch(std::size_t tracks, int cpus, std::uint64_t memoryBytes,
                    const video::RenderSize& size, int givenEncoderThreads,
                    int givenDrawingThreads) {
  cpus = std::max(cpus, 1);
  const auto planFor = [&](int side) {
    const int cpusEach = std::max(1, (cpus + side / 2) / side);
    BatchPlan plan{side, video::encoderThreadsFor(cpusEach),
                   video::drawingThreadsFor(size.widthPx, size.heightPx, size.samples, cpusEach)};
    if (givenEncoderThreads > 0) plan.encoderThreadsEach = givenEncoderThreads;
    if (givenDrawingThreads > 0) plan.drawingThreadsEach = givenDrawingThreads;
    return plan;
  };
  // Memory not known: one at a time, with every CPU.
  if (memoryBytes == 0) return planFor(1);
  // A tenth kept back for what the estimate misses and for the rest of the machine.
  const double room = 0.9 * static_cast<double>(memoryBytes);
  for (int side = static_cast<int>(std::clamp<std::size_t>(tracks, 1, static_cast<std::size_t>(cpus)));
       side > 1; --side) {
    const BatchPlan plan = planFor(side);
    const double each = static_cast<double>(
        video::renderPeakBytes(size, plan.encoderThreadsEach, plan.drawingThreadsEach));
    if (side * each <= room) return plan;
  }
  return planFor(1);
}

TrackDecision decideTrack(bool outputExists, bool overwrite) {
  return outputExists && !overwrite ? TrackDecision::kSkipExisting : TrackDecision::kRender;
}

}  // namespace render_tool
