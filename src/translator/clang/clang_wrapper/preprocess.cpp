#include "translator/clang/clang_wrapper/preprocess.hpp"

#include "platform/heap.hpp"

#include <utility>

namespace vornale::translator::clang::clang_wrapper {

std::string requirePreprocessed(const common::TerminationSupport& termination,
                                platform::PreprocessOutput output) {
  if (output.errors != 0 || output.text.empty())
    termination.terminateNow();
  return std::move(output.text);
}

namespace {

// Pieces of about 64 KiB wait at most this many at a time.
constexpr std::size_t queuedChunks = 16;

} // namespace

PreprocessorThread::PreprocessorThread(Run run) : chunks_(queuedChunks) {
  thread_ = std::jthread([this, run = std::move(run)] {
    try {
      errors_ = run([this](platform::PreprocessedChunk chunk) {
        producedText_ = true;
        chunks_.push(std::move(chunk));
      });
    } catch (...) {
      failure_ = std::current_exception();
    }
    // What clang freed stays in this thread's heap, from which no other
    // thread allocates: it goes back to the system before the thread ends.
    platform::releaseFreeMemory();
    chunks_.finish();
  });
}

PreprocessorThread::~PreprocessorThread() { chunks_.close(); }

void PreprocessorThread::require(const common::TerminationSupport& termination) {
  // A consumer that stopped early leaves pieces the preprocessor would
  // wait to queue: they are dropped, and preprocessing runs to its end.
  chunks_.close();
  if (thread_.joinable())
    thread_.join();
  if (failure_)
    std::rethrow_exception(failure_);
  if (errors_ != 0 || !producedText_)
    termination.terminateNow();
}

} // namespace vornale::translator::clang::clang_wrapper
