#pragma once
// The check every output plan passes before anything is written: no output
// may overwrite a file the link reads, and no two outputs may be written to
// one file. Otherwise the link would replace a file it reads with one of
// its outputs, and a later writer would silently replace an earlier one's
// file.

#include <string>
#include <vector>

namespace vornale::translator::linker {

// Raises the fatal error "output file would overwrite an input file: " or
// "two outputs would be written to the same file: " with the output path
// (the later of two) when a path names one of `inputs` or an earlier path;
// paths are the same when their names are, also written another way, or
// when they name one existing file.
void checkOutputPaths(const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs);

} // namespace vornale::translator::linker
