#pragma once
// Whole-file reading and writing for the tools' inputs and outputs. An
// output replaces its file only when it is complete: it is written to a
// temporary file beside the target and renamed into place, so a failed
// write leaves the old file as it was.

#include "common/bytes.hpp"

#include <string>
#include <string_view>

namespace vornale::common {

// Every byte of the file, unchanged; raises IOFailure when it cannot be read.
Bytes readFileBytes(const std::string& path);

// Replaces (or creates) the file at `path` with `bytes`; the new file gets
// the permissions of a newly created file. Raises IOFailure, after removing
// the temporary file, when any step fails.
void replaceFile(const std::string& path, std::string_view bytes);

// Whether the two paths name one existing file (links followed).
bool sameFile(const std::string& a, const std::string& b);

} // namespace vornale::common
