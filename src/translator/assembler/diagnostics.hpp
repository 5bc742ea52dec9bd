#pragma once
// The assembler's diagnostics as the run driver prints them on standard
// error: each one as its position and message, the source line and an
// empty line. Warnings are printed as they come; errors without repeats and
// at most 50 of them.

#include "translator/assembler/environment.hpp"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::assembler {

inline constexpr std::size_t maximumReportedErrors = 50;

// "file:line: " prefix message, a line feed, the source line (ill-formed
// UTF-8 as U+FFFD) and a line feed.
std::string reportAsmDiag(std::string_view prefix, const Diagnostic& diagnostic);

// Prints each warning with the prefix "Warning: ", each followed by an
// empty line.
void reportWarnings(std::ostream& out, const std::vector<Diagnostic>& warnings);

// Prints the errors in their order, each once and at most 50 of them, and
// gives how many it printed.
std::size_t reportErrors(std::ostream& out, const std::vector<Diagnostic>& errors);

// Stably sorted by file name, line and column.
std::vector<Diagnostic> sortedByPosition(std::vector<Diagnostic> diagnostics);

} // namespace vornale::translator::assembler
