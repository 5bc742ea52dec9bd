#pragma once
// The common driver of the batch programs: parse the command line, expand
// home-relative paths, let the configuration update itself, run the tool's
// action under the failure handlers and turn its result into the exit
// status. Also the error exit that tools use once they have collected
// errors, and the removal of the output files that a failed run created.
//
// The failure handlers, in this order: an I/O failure is reported with
// "Terminating due to errors" (status 1); an exit request and a program
// error (such as a failed enumeration conversion) pass through to the
// program entry; running out of memory is reported as "heap overflow" and a
// tool exception by its text, each followed by "Terminating due to errors"
// (status 1); any other failure as "internal error: " and its text
// (status 1). An interrupt (SIGINT) ends the run as "user interrupt"
// (status 1), SIGHUP, SIGQUIT, SIGTERM, SIGPIPE and SIGXFSZ with their
// default action, each after taking back everything the run wrote: a run
// that a signal ends leaves every file as it was.

#include "common/cli/run.hpp"
#include "common/configuration.hpp"
#include "common/options.hpp"
#include "common/options/record.hpp"

#include <exception>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::common {

// ---------------------------------------------------------------------------
// File-argument entries of the toplevel forms

template <typename Core> OptionEntry<Core> noFileArguments() {
  return cli::pure(cli::Update<options::Options<Core>>([](options::Options<Core> o) { return o; }));
}

template <typename Core> OptionEntry<Core> oneFileArgument(std::string metavar) {
  return cli::strArgument({.metavar = std::move(metavar)})
      .map([](std::string file) -> cli::Update<options::Options<Core>> {
        return [file](options::Options<Core> o) {
          return options::addFileArgument(file, std::move(o));
        };
      });
}

namespace top_level_detail {
template <typename Core> OptionEntry<Core> fileList(cli::Parser<std::vector<std::string>> files) {
  return files.map([](std::vector<std::string> names) -> cli::Update<options::Options<Core>> {
    return [names](options::Options<Core> o) {
      return options::addFileArguments(names, std::move(o));
    };
  });
}
} // namespace top_level_detail

template <typename Core> OptionEntry<Core> oneOrMoreFileArguments() {
  return top_level_detail::fileList<Core>(cli::some(cli::strArgument({.metavar = "FILE..."})));
}

template <typename Core> OptionEntry<Core> anyFileArguments() {
  return top_level_detail::fileList<Core>(cli::many(cli::strArgument({.metavar = "FILE..."})));
}

// At most one FILE (the debugger's program).
template <typename Core> OptionEntry<Core> atMostOneFileArgument() {
  return cli::optional(cli::strArgument({.metavar = "FILE"}))
      .map([](std::optional<std::string> file) -> cli::Update<options::Options<Core>> {
        return [file](options::Options<Core> o) {
          return file ? options::addFileArgument(*file, std::move(o)) : o;
        };
      });
}

// ---------------------------------------------------------------------------
// Running a program

// The home directory, when HOME names one; only "~/" expansion needs it.
std::optional<std::string> homeDirectory();

namespace top_level_detail {
// One run's outputs and the signals that end it early. From the start, a
// commit's outputs stay provisional, and a signal that ends the run takes
// back what it wrote (a signal that the run starts with ignored stays
// ignored); `end` settles them with the run's status, after which a signal
// ends the process with that status. A run that leaves by a failure that
// passes on to the program entry ends with status 1.
class RunOutputs {
public:
  RunOutputs();
  ~RunOutputs();
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;
  // Gives `status`.
  int end(int status);

private:
  bool ended_ = false;
};
// Reports a failure that left the action and gives the exit status; exit
// requests and program errors are raised again.
int handleFailure(std::exception_ptr failure);
} // namespace top_level_detail

namespace top_level_detail {
// What follows the parse: the home directory and "~/" expansion, the
// configuration's update hook, the target configuration and the action;
// gives the exit status of the action's result.
template <typename Core, typename TargetConfigurationFn, typename ActionFn>
int runAction(options::Options<Core> parsed, const std::vector<std::string>& files,
              TargetConfigurationFn& targetConfiguration, ActionFn& action,
              const Configuration<Core>& configuration) {
  const std::optional<std::string> home = homeDirectory();
  const options::Options<Core> expanded =
      home ? expandDirectories(*home, std::move(parsed)) : std::move(parsed);
  const Configuration<Core> actionConfiguration =
      configuration.updateConfiguration(expanded, configuration);
  const auto target = targetConfiguration(expanded);
  return action(expanded, actionConfiguration, target, files) == 0 ? 0 : 1;
}
} // namespace top_level_detail

// Runs the program with the given file-argument entry; gives its exit
// status: 0 when the action returns 0, 1 for any other result and for every
// handled failure.
template <typename Core, typename TargetConfigurationFn, typename ActionFn>
int toplevel(const OptionEntry<Core>& fileEntry, const std::vector<OptionEntry<Core>>& extra,
             options::Options<Core> defaults, TargetConfigurationFn targetConfiguration,
             ActionFn action, const Configuration<Core>& configuration) {
  top_level_detail::RunOutputs run;
  try {
    std::vector<OptionEntry<Core>> entries = extra;
    entries.insert(entries.end(), configuration.traceOptions.begin(),
                   configuration.traceOptions.end());
    auto [parsed, files] =
        handleOptions<Core>(configuration.toolArch, std::move(defaults), entries, fileEntry);
    return run.end(top_level_detail::runAction(std::move(parsed), files, targetConfiguration,
                                               action, configuration));
  } catch (const cli::ExitRequest& request) {
    run.end(request.status);
    throw;
  } catch (...) {
    return run.end(top_level_detail::handleFailure(std::current_exception()));
  }
}

// No positional argument.
template <typename Core, typename T, typename A>
int toplevel0(const std::vector<OptionEntry<Core>>& extra, options::Options<Core> defaults,
              T target, A action, const Configuration<Core>& configuration) {
  return toplevel(noFileArguments<Core>(), extra, std::move(defaults), std::move(target),
                  std::move(action), configuration);
}

// Exactly one FILE.
template <typename Core, typename T, typename A>
int toplevel1(const std::vector<OptionEntry<Core>>& extra, options::Options<Core> defaults,
              T target, A action, const Configuration<Core>& configuration) {
  return toplevel(oneFileArgument<Core>("FILE"), extra, std::move(defaults), std::move(target),
                  std::move(action), configuration);
}

// Exactly one positional argument, shown as `metavar`.
template <typename Core, typename T, typename A>
int toplevel1meta(std::string metavar, const std::vector<OptionEntry<Core>>& extra,
                  options::Options<Core> defaults, T target, A action,
                  const Configuration<Core>& configuration) {
  return toplevel(oneFileArgument<Core>(std::move(metavar)), extra, std::move(defaults),
                  std::move(target), std::move(action), configuration);
}

// One or more FILE....
template <typename Core, typename T, typename A>
int toplevel1n(const std::vector<OptionEntry<Core>>& extra, options::Options<Core> defaults,
               T target, A action, const Configuration<Core>& configuration) {
  return toplevel(oneOrMoreFileArguments<Core>(), extra, std::move(defaults), std::move(target),
                  std::move(action), configuration);
}

// Zero or more FILE....
template <typename Core, typename T, typename A>
int topleveln(const std::vector<OptionEntry<Core>>& extra, options::Options<Core> defaults,
              T target, A action, const Configuration<Core>& configuration) {
  return toplevel(anyFileArguments<Core>(), extra, std::move(defaults), std::move(target),
                  std::move(action), configuration);
}

// Runs a program's entry and gives its exit status: an exit request ends
// it with the requested status; a failure that no handler took (a program
// error, or one raised before the start-up's handlers were in place) is
// written on standard error and ends it with status 1.
int runProgramEntry(const std::function<int()>& entry);

// ---------------------------------------------------------------------------
// Error exit and output files

// Whether the two paths name one file: the same name, the same existing
// file, or, where either does not exist yet, the same file that writing
// them would write: the ends of their chains of symbolic links (relative
// link targets read from the link's own directory), made absolute from the
// current directory and resolved through their linked directories and dot
// components (so ./a.s names a.s, and a link to a.s that does not exist
// yet names a.s too).
bool namesOneFile(const std::string& a, const std::string& b);

// Refuses, before anything is written, an output file that is one of the
// run's input files (the same name, or the same file under another name).
void refuseOutputsNamingInputs(const std::vector<std::string>& outputFiles,
                               const std::vector<std::string>& inputFiles);

// Refuses, before anything is written, an output file that is also one of
// the run's other outputs (the same name, or the same file under another
// name).
void refuseOutputNamingOutputs(const std::string& output,
                               const std::vector<std::string>& otherOutputs);

// Refuses, before anything is written, two of the outputs that are one file
// (a name that links to another output's file, say): the later is named as
// the one that would overwrite the earlier.
void refuseOutputsNamingOneFile(const std::vector<std::string>& outputs);

// The output files of a run, asked for only when they are to be removed:
// a run that learns them late (the linker's output plan) terminates before
// it knows them.
using OutputFileList = std::function<std::vector<std::string>()>;

// The error exit of a run. To terminate is to write "Terminating due to
// errors" on standard error, remove the output files that this run created
// (removeOutputFiles) and end with status 1.
class TerminationSupport {
public:
  TerminationSupport(OutputFileList outputFiles, std::vector<std::string> inputFiles);

  // Nothing for no messages; otherwise reports them and terminates.
  void exitOnErrors(const std::vector<std::string>& messages) const;

  [[noreturn]] void terminateNow() const;

  template <typename T> T exitOnMessage(std::expected<T, std::string> result) const {
    if (!result) {
      reportMessages({result.error()});
      terminateNow();
    }
    return std::move(*result);
  }

  // A failure without messages terminates all the same.
  template <typename T> T exitOnMessages(std::expected<T, std::vector<std::string>> result) const {
    if (!result) {
      reportMessages(result.error());
      terminateNow();
    }
    return std::move(*result);
  }

private:
  // Each distinct message once, in the order of first occurrence.
  static void reportMessages(const std::vector<std::string>& messages);

  OutputFileList outputFiles_;
  std::vector<std::string> inputFiles_;
};

TerminationSupport terminationSupport(std::vector<std::string> outputFiles,
                                      std::vector<std::string> inputFiles);

// Removes each listed file that a commit of this run created where no file
// was (removeIfCreatedByThisProcess) and that is not one of the input
// files, in list order. A file that was there before the run is never
// removed, whatever the run did to it: a failed run leaves what it found.
// A failing deletion is an I/O failure.
void removeOutputFiles(const std::vector<std::string>& outputFiles,
                       const std::vector<std::string>& inputFiles);

// Runs `operation`; when it fails with anything but an exit request, the
// output files that the run created are removed (as removeOutputFiles
// does) and the failure is raised again.
template <typename F>
auto guardOutputfiles(const std::vector<std::string>& outputFiles,
                      const std::vector<std::string>& inputFiles, F operation)
    -> decltype(operation()) {
  try {
    return operation();
  } catch (const cli::ExitRequest&) {
    throw;
  } catch (...) {
    removeOutputFiles(outputFiles, inputFiles);
    throw;
  }
}

// The same with output files asked for only after a failure; when asking
// for them fails too, nothing is removed and the first failure is raised
// again.
template <typename F>
auto guardOutputfiles(const OutputFileList& outputFiles, const std::vector<std::string>& inputFiles,
                      F operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (const cli::ExitRequest&) {
    throw;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    std::vector<std::string> files;
    try {
      files = outputFiles();
    } catch (...) {
      std::rethrow_exception(failure);
    }
    removeOutputFiles(files, inputFiles);
    throw;
  }
}

// Removes the file if it exists as a regular file.
void silentRemoveFile(const std::string& file);

} // namespace vornale::common
