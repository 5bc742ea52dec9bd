#pragma once
// Whole-file reading and writing for the tools' inputs and outputs. An
// output replaces its file only when it is complete: it is written to a
// temporary file beside the target and renamed into place, so a failed
// write leaves the old file as it was.

#include "common/bytes.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vornale::common {

// Every byte of the file, unchanged; raises IOFailure when it cannot be read.
Bytes readFileBytes(const std::string& path);

// Replaces (or creates) the file at `path` with `bytes`; the new file gets
// the permissions of a newly created file. Raises IOFailure, after removing
// the temporary file, when any step fails.
void replaceFile(const std::string& path, std::string_view bytes);

// A set of outputs that replace their files together: each is written to a
// temporary file beside its target when it is staged, and all are renamed
// into place, in staging order, only by `commit`. Temporary files not yet
// renamed are removed when the set goes away, so a run that fails before
// its commit leaves every earlier file as it was and no temporary behind.
class StagedFiles {
public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles();

  // Raises IOFailure, after removing this file's temporary, when a step
  // fails.
  void stage(const std::string& path, std::string_view bytes);
  // Raises IOFailure when a rename fails; the files renamed before it stay
  // in place, the temporaries after it are removed.
  void commit();

private:
  struct Staged {
    std::string path;
    std::string temporary;
  };
  std::vector<Staged> staged_;
};

// The default name of an output made from `source`: its last path component
// with the extension (from the last '.' on, a leading one included) replaced
// by '.' and `extension`, so that the output lands in the current directory.
std::string baseOutputName(const std::string& source, std::string_view extension);

// Whether the two paths name one existing file (links followed).
bool sameFile(const std::string& a, const std::string& b);

} // namespace vornale::common
