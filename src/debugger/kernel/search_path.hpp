#pragma once
// The directories in which the debugger looks for the source files of the
// loaded program, the two macro words such a list may hold ("$cdir" for the
// program's compilation directories, "$cwd" for the working directory), and
// the search itself.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel {

// The directories in search order.
struct SearchPath {
  std::vector<std::string> directories;

  friend bool operator==(const SearchPath&, const SearchPath&) = default;
};

inline constexpr std::string_view compileDirMacro = "$cdir";
inline constexpr std::string_view currentDirMacro = "$cwd";

inline const SearchPath basicSearchPath{
    {std::string(compileDirMacro), std::string(currentDirMacro)}};
inline const SearchPath emptySearchPath{};

// The directories joined by ":", nothing for an empty path.
std::string searchPathText(const SearchPath& path);

// The same text whatever the surrounding notation.
void showsPrec(std::string& out, int prec, const SearchPath& path);

// What the macros and relative paths are resolved against.
struct EnvironmentDirectories {
  // The compilation directories of the loaded program, each with the names
  // of the units compiled there; empty when no program is loaded.
  std::map<std::string, std::set<std::string>> cdir;
  std::string cwd;
  std::string homePath;
};

// The given directories followed by "$cdir" and "$cwd", each directory kept
// at its first occurrence only (texts compared exactly).
SearchPath normalizeSearchPath(const SearchPath& path);

// `path` with a leading "~" replaced by the home directory, made absolute
// against the working directory, "." and ".." removed.
std::string canonicalizeAbsolute(const EnvironmentDirectories& env, std::string_view path);

// The canonical path of the first directory of the search path that holds
// `file` as an existing entry that is not a directory; nothing when none
// does. "$cwd" stands for the working directory and "$cdir" for the
// compilation directories: first those of the units named `file`, which
// were compiled from the file there, then the others, each group in
// ascending order; or, for a file of a unit whose compilation directory
// `ownDirectory` is known, that directory alone. A directory that such a
// macro stands for is taken as it is, even when it is a macro word itself,
// so the search always ends. A failing file-system query counts as no
// match.
std::optional<std::string> locateFile(const EnvironmentDirectories& env, const SearchPath& path,
                                      std::string_view file, std::string_view ownDirectory = {});

} // namespace vornale::debugger::kernel
