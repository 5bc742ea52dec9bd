/*
 * Keeps one process-wide sink behind a mutex that both reporting and swapping take.
 */
#include "common/diagnostic_sink.hpp"

#include <iostream>
#include <mutex>
#include <utility>

namespace vornale::common {

namespace {

void toStandardError(std::string_view line) { std::cerr << line << '\n' << std::flush; }

std::mutex sinkMutex;
DiagnosticSink currentSink = toStandardError;

} // namespace

void reportDiagnostic(std::string_view line) {
  // The lock is held while the sink runs and is not recursive, so a sink must not report or swap
  // sinks itself.
  std::lock_guard lock(sinkMutex);
  currentSink(line);
}

ScopedDiagnosticSink::ScopedDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard lock(sinkMutex);
  previous_ = std::exchange(currentSink, std::move(sink));
}

ScopedDiagnosticSink::~ScopedDiagnosticSink() {
  std::lock_guard lock(sinkMutex);
  currentSink = std::move(previous_);
}

} // namespace vornale::common
