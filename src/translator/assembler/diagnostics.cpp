/*
 * Turns diagnostics into text, writes warnings and errors to a stream, and sorts a list by
 * position. Printing follows the order it is given, so a caller who wants position order sorts
 * first.
 */
#include "translator/assembler/diagnostics.hpp"

#include "common/utf8.hpp"

#include <algorithm>
#include <tuple>

namespace vornale::translator::assembler {

std::string reportAsmDiag(std::string_view prefix, const Diagnostic& diagnostic) {
  const auto& [position, message] = diagnostic;
  std::string out = common::showDiagPosition(position.sourcePosition);
  out += prefix;
  out += message;
  out += '\n';
  out += common::encodeUtf8(common::decodeUtf8(position.sourceText));
  out += '\n';
  return out;
}

void reportWarnings(std::ostream& out, const std::vector<Diagnostic>& warnings) {
  for (const Diagnostic& warning : warnings)
    out << reportAsmDiag("Warning: ", warning) << '\n';
}

std::size_t reportErrors(std::ostream& out, const std::vector<Diagnostic>& errors) {
  // Points into `errors`, which stays unchanged during the call, so no diagnostic is copied.
  std::vector<const Diagnostic*> kept;
  for (const Diagnostic& error : errors) {
    // Tested before the search, so a new error is compared with at most 49 kept ones, however long
    // the list is.
    if (kept.size() == maximumReportedErrors)
      break;
    if (std::none_of(kept.begin(), kept.end(), [&](const Diagnostic* k) { return *k == error; }))
      kept.push_back(&error);
  }
  for (const Diagnostic* error : kept)
    out << reportAsmDiag("", *error) << '\n';
  return kept.size();
}

std::vector<Diagnostic> sortedByPosition(std::vector<Diagnostic> diagnostics) {
  // Diagnostics at the same position keep their given order; the message plays no part in the
  // comparison.
  std::stable_sort(diagnostics.begin(), diagnostics.end(),
                   [](const Diagnostic& a, const Diagnostic& b) {
                     const common::Pos<>& p = a.first.sourcePosition;
                     const common::Pos<>& q = b.first.sourcePosition;
                     return std::tie(p.posFile, p.posLine, p.posCol) <
                            std::tie(q.posFile, q.posLine, q.posCol);
                   });
  return diagnostics;
}

} // namespace vornale::translator::assembler
