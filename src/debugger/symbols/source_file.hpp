#pragma once
// The source files that the loaded program's debug information names: each
// recorded file name, with the compilation directory of the unit that names
// it, and the absolute path under which it was found along the source
// search path, so that a file name the user types finds its files. Two
// units of one file name in two directories are two files. Also the record
// of a function that the debug information hands out.

#include "common/symbol.hpp"
#include "debugger/kernel/search_path.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::info {

struct SourceFileInfo {
  // The name as the debug information records it.
  std::string _sourceFilename;
  // Where the file was found on the host; absent when it was not found.
  std::optional<std::string> _rootedFilename;
  bool _macroInfo = false;
  std::string _sourceLanguage;
  // The compilation directory of the unit whose line table names the file,
  // which a relative name is relative to; empty when the table gives none.
  std::string _compileDirectory = {};

  friend bool operator==(const SourceFileInfo&, const SourceFileInfo&) = default;
};

// What a file of the table is: its recorded name and its unit's compilation
// directory. A name alone is a file of no known compilation directory.
// Ordered by name first, so that a table lists its files by name.
struct SourceFileKey {
  SourceFileKey(std::string name, std::string directory = {})
      : _keyName(std::move(name)), _keyDirectory(std::move(directory)) {}
  SourceFileKey(const char* name) : _keyName(name) {}

  std::string _keyName;
  std::string _keyDirectory;

  friend auto operator<=>(const SourceFileKey&, const SourceFileKey&) = default;
  friend bool operator==(const SourceFileKey&, const SourceFileKey&) = default;
};

// The key of the record.
SourceFileKey sourceFileKey(const SourceFileInfo& file);

// Ordered by the keys' UTF-8 bytes, which is character order.
struct SourceFiles {
  std::map<SourceFileKey, SourceFileInfo> _fileInfo;

  friend bool operator==(const SourceFiles&, const SourceFiles&) = default;
};

struct FunctionInfo {
  std::string fiName;
  // The line and the file of the declaration.
  std::optional<std::pair<std::int64_t, std::string>> fiSourceLine;

  friend bool operator==(const FunctionInfo&, const FunctionInfo&) = default;
};

inline const SourceFiles newSourceFiles{};

// The record with one field replaced; the others stay. Out of line: their
// copies and moves of the records would otherwise compile in every source
// that includes this header.
SourceFiles fileInfo(SourceFiles files, std::map<SourceFileKey, SourceFileInfo> info);
SourceFileInfo sourceFilename(SourceFileInfo file, std::string name);
SourceFileInfo rootedFilename(SourceFileInfo file, std::optional<std::string> name);
SourceFileInfo macroInfo(SourceFileInfo file, bool available);

// The name under which the file is opened and shown: the rooted name when
// the file was found, the recorded name otherwise.
const std::string& fullFilename(const SourceFileInfo& file);

// The files a name typed by the user stands for, in table order: those whose
// rooted name an absolute name is, else those whose rooted name is the same
// file as an absolute name as the file system resolves it (through links,
// "." and ".."), else those recorded under the name (one for each
// compilation directory), else those of the smallest rooted name that ends
// with the name and has the same last path component. Only an absolute name
// that no rooted name spells is looked up in the file system.
std::vector<SourceFileInfo> findSourceFiles(const SourceFiles& files, const std::string& name);

// The table with the named file of a unit compiled in `directory` (empty:
// not known) entered, searched along the path, where "$cdir" stands for
// that directory when it is known. A file already in the table leaves it
// unchanged and is not searched again.
SourceFiles addSourceFile(const kernel::SearchPath& path, const kernel::EnvironmentDirectories& env,
                          bool macroFlag, const std::string& language, const SourceFiles& files,
                          const std::string& name, const std::string& directory);

// `addSourceFile` with the search path bound.
using AddSourceFile =
    std::function<SourceFiles(const kernel::EnvironmentDirectories&, bool, const std::string&,
                              const SourceFiles&, const std::string&, const std::string&)>;

// Every file of the table searched again along the path, as `addSourceFile`
// searched it: the table as a new search path finds its files.
SourceFiles relocateSourceFiles(const kernel::SearchPath& path,
                                const kernel::EnvironmentDirectories& env,
                                const SourceFiles& files);

// Both tables in one; where both hold a key, the entry of `a` stays.
SourceFiles unionSourceFiles(const SourceFiles& a, const SourceFiles& b);

// The function named by the symbol's display text, without a source line.
FunctionInfo symbolToFunctionInfo(const common::Symbol& symbol);

// "SourceFileInfo {_sourceFilename = \"a.c\", _rootedFilename = Nothing, ...}"
// and "FunctionInfo {fiName = \"f\", fiSourceLine = Just (3,\"a.c\")}",
// parenthesised as constructor arguments.
void showsPrec(std::string& out, int prec, const SourceFileInfo& file);
void showsPrec(std::string& out, int prec, const FunctionInfo& function);

} // namespace vornale::debugger::info
