#pragma once
// ringbeat-render's output while it is being written: an unnamed file in OUT's folder
// (O_TMPFILE), given OUT's name only once it is complete and on disk, so that neither a failed
// run nor a killed one leaves a partial file. Where the file system has no unnamed files, a
// hidden ".OUT.part-XXXXXX" beside OUT stands in, removed on failure or interruption (a killed
// run can leave that one behind).

#include <filesystem>
#include <functional>
#include <string>

namespace cli {

// Refuses, before any work, an existing out unless overwrite, and with overwrite anything
// that is not a regular file or a symbolic link to one. false with *error set when refused.
bool checkOutputPath(const std::filesystem::path& out, bool overwrite, std::string* error);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // closes and, unless published, removes the file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file in out's folder, readable as any new file there (the umask applies).
  // unnamed = false forces the hidden name (tests). false with *error set on failure.
  bool create(const std::filesystem::path& out, std::string* error, bool unnamed = true);

  // A path through which the file can be opened for writing and reading back.
  const std::string& writePath() const { return writePath_; }
  // true when the file has no name yet (no hidden file exists).
  bool unnamed() const { return unnamed_; }

  // Flushes the file to disk and gives it out's name. Without overwrite an out that appeared
  // meanwhile is kept and this fails. false with *error set on failure; the file is then
  // removed by the destructor. stillWanted, when given, is asked once the data is on disk,
  // before the name is given (the last moment a file can still be left unmade): false gives
  // false with *error empty.
  bool publish(const std::filesystem::path& out, bool overwrite, std::string* error,
               const std::function<bool()>& stillWanted = {});

 private:
  bool linkInto(const std::filesystem::path& target, std::string* error);
  int fd_ = -1;
  bool unnamed_ = false;
  std::string writePath_;   // /proc/self/fd/N for the unnamed file, else the hidden name
  std::string hiddenPath_;  // the hidden name while it exists
};

}  // namespace cli
