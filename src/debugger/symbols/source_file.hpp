#pragma once
// The source files that the loaded program's debug information names: each
// recorded file name with the absolute path under which it was found along
// the source search path, and a map from those paths back to the recorded
// names, so that a file name the user types finds its file. Also the record
// of a function that the debug information hands out.

#include "common/symbol.hpp"
#include "debugger/kernel/search_path.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::info {

struct SourceFileInfo {
  // The name as the debug information records it.
  std::string _sourceFilename;
  // Where the file was found on the host; absent when it was not found.
  std::optional<std::string> _rootedFilename;
  bool _macroInfo = false;
  std::string _sourceLanguage;

  friend bool operator==(const SourceFileInfo&, const SourceFileInfo&) = default;
};

// Both maps order their keys by UTF-8 bytes, which is character order.
struct SourceFiles {
  // Keyed by the recorded name exactly as it was added.
  std::map<std::string, SourceFileInfo> _fileInfo;
  // Rooted file name to recorded name; a file not found has no entry.
  std::map<std::string, std::string> _rootedMap;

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
SourceFiles fileInfo(SourceFiles files, std::map<std::string, SourceFileInfo> info);
SourceFileInfo sourceFilename(SourceFileInfo file, std::string name);
SourceFileInfo rootedFilename(SourceFileInfo file, std::optional<std::string> name);
SourceFileInfo macroInfo(SourceFileInfo file, bool available);

// The name under which the file is opened and shown: the rooted name when
// the file was found, the recorded name otherwise.
const std::string& fullFilename(const SourceFileInfo& file);

// The file a name typed by the user stands for: an absolute name as a
// rooted name first, then the name as recorded, then the smallest rooted
// name that ends with the name and has the same last path component.
// Touches no file.
std::optional<SourceFileInfo> findSourceFile(const SourceFiles& files, const std::string& name);

// The table with the named file entered, searched along the path. A name
// already in the table leaves it unchanged and is not searched again.
SourceFiles addSourceFile(const kernel::SearchPath& path, const kernel::EnvironmentDirectories& env,
                          bool macroFlag, const std::string& language, const SourceFiles& files,
                          const std::string& name);

// `addSourceFile` with the search path bound.
using AddSourceFile =
    std::function<SourceFiles(const kernel::EnvironmentDirectories&, bool, const std::string&,
                              const SourceFiles&, const std::string&)>;

// Both tables in one; where both hold a key, the entry of `a` stays. The two
// maps are joined independently.
SourceFiles unionSourceFiles(const SourceFiles& a, const SourceFiles& b);

// The function named by the symbol's display text, without a source line.
FunctionInfo symbolToFunctionInfo(const common::Symbol& symbol);

// "SourceFileInfo {_sourceFilename = \"a.c\", _rootedFilename = Nothing, ...}"
// and "FunctionInfo {fiName = \"f\", fiSourceLine = Just (3,\"a.c\")}",
// parenthesised as constructor arguments.
void showsPrec(std::string& out, int prec, const SourceFileInfo& file);
void showsPrec(std::string& out, int prec, const FunctionInfo& function);

} // namespace vornale::debugger::info
