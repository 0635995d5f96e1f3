#pragma once
// ringbeat-render's batch: many inputs to one output folder (programs/ringbeat-render/batch_plan.h says which
// inputs, names and shares). Each track is rendered by a render process of its own, this
// program run again with the track's FILE and OUT, so that a track that fails or crashes
// takes nothing of the others with it and every file is what a single render given the
// batch's thread counts makes. Tracks run side by side as the CPUs and memory this process may
// use allow (app/batch_plan.h); one progress line covers the batch.

#include <filesystem>
#include <string>
#include <vector>

#include "programs/ringbeat-render/batch_plan.h"
#include "programs/ringbeat-render/render_options.h"

namespace render_tool {

struct BatchOptions {
  std::vector<std::filesystem::path> operands;  // FILEs and FOLDERs
  std::filesystem::path outputDir;
  std::string namePattern{kDefaultNamePattern};
  Shard shard;
  bool overwrite = false;
  // The options for every track's render, as given (without the batch's own), and what they
  // mean, for the track count.
  std::vector<std::string> trackOptions;
  RenderOptions track;
};

// true when the command line asks for a batch: "--output-dir" among its options.
bool isBatchCommandLine(int argc, char** argv);

// Reads a batch's command line: the batch's own options, the render options for every track
// (checked as a single render checks them) and the operands. kUsageError with *message set.
ParseResult parseBatchOptions(int argc, char** argv, BatchOptions* options, std::string* message);


// Runs the batch: renders with program (this program's own file) and returns the exit status.
// Messages and the progress go to standard error.
int runBatch(const BatchOptions& options, const std::filesystem::path& program);

}  // namespace render_tool
