#pragma once
// The one sink of the diagnostics that library code reports on its own,
// outside any result or session channel (malformed debugging information
// that a reader steps over, a state file that could not be written): one
// line each, on standard error unless a program or a test has put another
// sink in place.

#include <functional>
#include <string_view>

namespace vornale::common {

using DiagnosticSink = std::function<void(std::string_view line)>;

// Hands the line to the sink in place; lines of several threads do not
// interleave.
void reportDiagnostic(std::string_view line);

// Puts a sink in place for its lifetime and the previous one back after.
class ScopedDiagnosticSink {
public:
  explicit ScopedDiagnosticSink(DiagnosticSink sink);
  ~ScopedDiagnosticSink();
  ScopedDiagnosticSink(const ScopedDiagnosticSink&) = delete;
  ScopedDiagnosticSink& operator=(const ScopedDiagnosticSink&) = delete;

private:
  DiagnosticSink previous_;
};

} // namespace vornale::common
