#pragma once
// Whole-file reading and writing for the tools' inputs and outputs.
//
// Every output of a run goes through one commit: each is written to a
// temporary file beside its target, and only when all are complete are
// they renamed into place. A run that fails, at any step, leaves every file
// that existed before with its bytes and its permission bits.
//
// What an output path may name: a regular file (replaced, keeping its
// permission bits), nothing yet (created), a symbolic link (its target is
// written; the link stays), a character device or a FIFO (written through
// once every rename has worked). A directory or any other kind of file is
// refused before anything is written.

#include "common/bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vornale::common {

namespace file_io_detail {
struct Undo;
} // namespace file_io_detail

// Every byte of the file, unchanged; raises IOFailure when it cannot be read.
Bytes readFileBytes(const std::string& path);

// The bytes of a regular file, at most `limit` of them. Anything else (a
// FIFO, a device, a directory) is refused with a fatal error naming the
// path before a byte is read, so that a FIFO without a writer cannot hang
// the run; a file that cannot be opened raises IOFailure.
Bytes readRegularFileBytes(const std::string& path,
                           std::size_t limit = std::numeric_limits<std::size_t>::max());

// The file that writing `path` writes, by a name that every name of it
// shares: the end of its chain of symbolic links (which need not exist
// yet) in the canonical form of its directory. A directory that cannot be
// resolved leaves its part as the links gave it; raises IOFailure when the
// links cannot be read or loop.
std::string writtenFile(const std::string& path);

// Replaces (or creates) the output at `path` with `bytes`: a commit of one
// file.
void replaceFile(const std::string& path, std::string_view bytes);

// Takes the bytes of an output one part after the other.
using ByteSink = std::function<void(std::string_view)>;
// Makes an output's bytes, handing them to the sink in order.
using ByteProducer = std::function<void(const ByteSink&)>;

// A set of outputs that replace their files together. `stage` checks the
// target and writes the temporary file; `commit` checks every target again,
// then gives each file about to be replaced a backup name (a hard link, so
// that the output's name never goes missing) and swaps the new file in for
// it, so that the backup is the file the new one displaced (where another
// run renamed its file over the target meanwhile, that file). When any step
// of the commit fails, every backup is restored and every new file removed
// before the failure is raised (each while the output's name still holds
// the file this commit left there); backups are removed only after the
// whole commit has worked (while outputs are held, once they are
// settled). The renames run with the signals that undo outputs held off: a
// signal finds every output either as it was or in place. Temporary files
// of a set that is never committed are removed when it goes away. A commit
// that has worked also removes the temporaries and backups of its outputs
// that runs killed before their end left behind ("NAME.tmpPID.N",
// "NAME.bakPID.N" of a process that no longer runs, regular files of the
// user; where such a name would pass the 255 bytes of a directory entry,
// the end of NAME gives way to a hash of it), as they were
// when the output was staged; a set that is not committed leaves them.
class StagedFiles {
public:
  StagedFiles() = default;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles();

  // Raises IOFailure (or a fatal error for a kind of file that is never
  // written) naming `path`, after removing this file's temporary, when a
  // step fails.
  void stage(const std::string& path, std::string_view bytes);
  // The same for bytes that `produce` hands to its sink part by part, so
  // that a large output need not be held whole: each part is written to
  // the temporary file as it comes.
  void stage(const std::string& path, const ByteProducer& produce);
  // A stale output that the commit removes when it is a regular file; any
  // other kind of file, and a missing one, is left alone.
  void stageRemoval(const std::string& path);
  // The staged outputs (their paths as given) whose path names a regular
  // file that holds other bytes than the output would; a file that cannot
  // be read raises IOFailure naming the path.
  std::vector<std::string> replacedFilesThatDiffer() const;
  void commit();

private:
  enum class Action : std::uint8_t { Replace, WriteThrough, Remove };
  struct Staged {
    Action action;
    // The path as given, for messages.
    std::string path;
    // WriteThrough: the bytes to write at the commit.
    Bytes bytes;
    // What the output has changed so far: its target (links resolved), its
    // temporary and its backup.
    file_io_detail::Undo* undo;
  };
  void add(Action action, const std::string& path, const std::string& target, Bytes bytes);
  void checkTarget(const Staged& file) const;
  // Takes back what the set changed, newest first, and forgets it.
  void rollBack();
  // From the first stage until the commit has ended or the set goes: the
  // end of the process waits for it (`finishOutputsForExit`).
  void startWriting();
  void endWriting();
  bool writing_ = false;

  std::vector<Staged> staged_;
  // What killed runs left beside the staged outputs, with the processes
  // that made them.
  std::vector<std::pair<std::string, pid_t>> leftovers_;
};

// Waits until no set of outputs is being staged or committed, and holds
// back every set that starts staging later, for good: a process with
// threads calls it just before it ends, so that an output written meanwhile
// by another thread leaves no temporary file behind. Must not be called
// while the caller's own thread keeps a set of outputs.
void finishOutputsForExit();

// The outputs of a run that a signal may end. From `holdOutputsUntilSettled`
// on, a commit keeps the backups of the files it replaced until
// `settleOutputs`, so that until then the handler of any of the given
// signals, on any thread, can take back everything the process's outputs
// changed with `undoUnsettledOutputs`; the sets of outputs change what it
// reads only with those signals blocked on their thread. Called once,
// before anything is staged.
void holdOutputsUntilSettled(const sigset_t& undoingSignals);

// The run has ended: the outputs that its commits placed stay, and their
// backups go.
void settleOutputs();

// For a signal handler (async-signal-safe): removes every temporary file,
// brings back every file that a commit replaced or removed and removes
// every file that one created where none was, newest first, each only
// while the output's name still holds what the commit left there: where
// another run has placed its own file there since, the name keeps that
// file and the backup goes. Gives false, undoing nothing, once the outputs
// are settled. Either way every later stage and commit of the process
// waits for good: the handler is to end the process.
bool undoUnsettledOutputs() noexcept;

// Removes the file that `path` names (links followed) when a commit of this
// process created it, its name holding no file before, and it is still
// that file as the commit left it; gives whether it did. Every other file
// is left alone, an earlier one that a commit replaced and one changed
// since included. A failing deletion raises IOFailure.
bool removeIfCreatedByThisProcess(const std::string& path);

// The default name of an output made from `source`: its last path component
// with the extension (from the last '.' on, a leading one included) replaced
// by '.' and `extension`, so that the output lands in the current directory.
std::string baseOutputName(const std::string& source, std::string_view extension);

// Whether the two paths name one existing file (links followed).
bool sameFile(const std::string& a, const std::string& b);

} // namespace vornale::common
