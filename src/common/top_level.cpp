#include "common/top_level.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vornale::common {

namespace {

constexpr std::string_view terminating = "Terminating due to errors";

void reportLine(std::string_view text) { std::cerr << text << '\n' << std::flush; }

int reportAndTerminate(std::string_view text) {
  reportLine(text);
  reportLine(terminating);
  return 1;
}

// The signals that end a run early: from a terminal (its interrupt, quit
// and hang-up keys), from kill and timeout, from a reader that went away
// and from the file size limit. The runtime's own (SIGALRM for the rules
// files' time limit, SIGPWR and SIGXCPU for the collector's threads) are
// left alone.
constexpr std::array endingSignals{SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

// The status of a run that has ended, once its outputs are settled.
std::atomic<int> settledStatus{0};

[[noreturn]] void endByDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

// Takes back what the run wrote, then ends it as the signal tells; a
// signal after the run's end ends the process with the run's status.
extern "C" void onEndingSignal(int signal) {
  if (!undoUnsettledOutputs())
    _exit(settledStatus.load());
  if (signal != SIGINT)
    endByDefault(signal);
  static constexpr char text[] = "user interrupt\nTerminating due to errors\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
  _exit(1);
}

std::optional<struct stat> statusOf(const std::string& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0)
    return std::nullopt;
  return status;
}

bool isInput(const std::string& file, const std::vector<std::string>& inputFiles) {
  for (const std::string& input : inputFiles)
    if (namesOneFile(file, input))
      return true;
  return false;
}

void removeIfFile(const std::string& file) {
  const std::optional<struct stat> status = statusOf(file);
  if (!status || !S_ISREG(status->st_mode))
    return;
  if (unlink(file.c_str()) != 0)
    throw IOFailure(file, "removeLink", errno);
}

} // namespace

std::optional<std::string> homeDirectory() {
  const char* home = std::getenv("HOME");
  // An empty HOME would turn "~/x" into "/x": treat it as unset.
  if (home == nullptr || *home == '\0')
    return std::nullopt;
  return std::string(home);
}

namespace top_level_detail {

RunOutputs::RunOutputs() {
  sigset_t undoing;
  sigemptyset(&undoing);
  // One that the run starts with ignored (SIGHUP under nohup, SIGINT and
  // SIGQUIT in a background job) stays ignored.
  for (const int signal : endingSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&undoing, signal);
  }
  holdOutputsUntilSettled(undoing);
  struct sigaction handler {};
  handler.sa_handler = onEndingSignal;
  handler.sa_mask = undoing;
  handler.sa_flags = SA_RESTART;
  for (const int signal : endingSignals)
    if (sigismember(&undoing, signal) == 1)
      sigaction(signal, &handler, nullptr);
}

RunOutputs::~RunOutputs() {
  if (!ended_)
    end(1);
}

int RunOutputs::end(int status) {
  // What the run printed is out before its outputs are final: a signal
  // that stops the printing still takes them back.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  settledStatus.store(status);
  settleOutputs();
  ended_ = true;
  return status;
}

int handleFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const IOFailure& e) {
    return reportAndTerminate(e.what());
  } catch (const std::system_error& e) {
    return reportAndTerminate(e.what());
  } catch (const cli::ExitRequest&) {
    throw;
  } catch (const ProgramError&) {
    throw;
  } catch (const std::bad_alloc&) {
    return reportAndTerminate("heap overflow");
  } catch (const MyException& e) {
    return reportAndTerminate(e.what());
  } catch (const std::exception& e) {
    reportLine(std::string("internal error: ") + e.what());
    return 1;
  } catch (...) {
    reportLine("internal error: unknown failure");
    return 1;
  }
}

} // namespace top_level_detail

int runProgramEntry(const std::function<int()>& entry) {
  try {
    return entry();
  } catch (const cli::ExitRequest& request) {
    return request.status;
  } catch (const std::exception& e) {
    reportLine(e.what());
    return 1;
  } catch (...) {
    reportLine("unknown failure");
    return 1;
  }
}

namespace {

// The path as the file system resolves it: made absolute from the current
// directory, its links and dot components resolved as far as it exists, and
// the rest normalized by name. One that cannot be resolved (a current
// directory deeper than a path may be) is normalized by name alone.
std::filesystem::path resolvedPath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  if (error)
    return std::filesystem::path(name).lexically_normal();
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

// The path of the file that writing `name` writes: the end of its chain of
// symbolic links, which need not exist yet (a dangling link names the file
// it would create), resolved as above. Links that cannot be read or that
// loop leave the name as it is: writing it fails before anything is
// written.
std::filesystem::path writtenPath(const std::string& name) {
  try {
    return resolvedPath(writtenFile(name));
  } catch (const IOFailure&) {
    return resolvedPath(name);
  }
}

} // namespace

bool namesOneFile(const std::string& a, const std::string& b) {
  if (a == b)
    return true;
  const std::optional<struct stat> sa = statusOf(a);
  const std::optional<struct stat> sb = statusOf(b);
  if (sa && sb)
    return sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino;
  // A file still to be written is named by its path: one relative name and
  // one absolute, one with dot components, one through a linked directory
  // or through a link to the file itself, name the file that either would
  // create. Names alone would be wrong through a link: l/../f is not f
  // where l links to another directory, and a link names its target.
  return !a.empty() && !b.empty() && writtenPath(a) == writtenPath(b);
}

void refuseOutputsNamingInputs(const std::vector<std::string>& outputFiles,
                               const std::vector<std::string>& inputFiles) {
  for (const std::string& output : outputFiles)
    for (const std::string& input : inputFiles)
      if (namesOneFile(output, input))
        fatalError(std::nullopt,
                   "output file `" + output + "' would overwrite the input file `" + input + "'");
}

void refuseOutputNamingOutputs(const std::string& output,
                               const std::vector<std::string>& otherOutputs) {
  for (const std::string& other : otherOutputs)
    if (namesOneFile(output, other))
      fatalError(std::nullopt,
                 "output file `" + output + "' would overwrite the output file `" + other + "'");
}

void refuseOutputsNamingOneFile(const std::vector<std::string>& outputs) {
  for (auto output = outputs.begin(); output != outputs.end(); ++output)
    refuseOutputNamingOutputs(*output, {outputs.begin(), output});
}

TerminationSupport::TerminationSupport(OutputFileList outputFiles,
                                       std::vector<std::string> inputFiles)
    : outputFiles_(std::move(outputFiles)), inputFiles_(std::move(inputFiles)) {}

void TerminationSupport::exitOnErrors(const std::vector<std::string>& messages) const {
  if (messages.empty())
    return;
  reportMessages(messages);
  terminateNow();
}

void TerminationSupport::terminateNow() const {
  reportLine(terminating);
  removeOutputFiles(outputFiles_(), inputFiles_);
  throw cli::ExitRequest{1};
}

void TerminationSupport::reportMessages(const std::vector<std::string>& messages) {
  std::set<std::string> seen;
  for (const std::string& message : messages)
    if (seen.insert(message).second)
      reportLine(message);
}

TerminationSupport terminationSupport(std::vector<std::string> outputFiles,
                                      std::vector<std::string> inputFiles) {
  return TerminationSupport([files = std::move(outputFiles)] { return files; },
                            std::move(inputFiles));
}

void removeOutputFiles(const std::vector<std::string>& outputFiles,
                       const std::vector<std::string>& inputFiles) {
  for (const std::string& file : outputFiles)
    if (!isInput(file, inputFiles))
      removeIfCreatedByThisProcess(file);
}

void silentRemoveFile(const std::string& file) { removeIfFile(file); }

} // namespace vornale::common
