#pragma once
// Collects the diagnostics reported while it lives, for tests.

#include "common/diagnostic_sink.hpp"

#include <string>
#include <vector>

namespace vornale::common::testing {

class CapturedDiagnostics {
public:
  const std::vector<std::string>& lines() const { return lines_; }

private:
  std::vector<std::string> lines_;
  ScopedDiagnosticSink sink_{[this](std::string_view line) { lines_.emplace_back(line); }};
};

} // namespace vornale::common::testing
