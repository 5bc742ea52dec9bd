/*
 * Maintains the table of source files as a value: functions take a table and return a changed one,
 * leaving the caller's own as it was. Entries come in through addSourceFile, which searches the
 * host for each new key, and relocateSourceFiles repeats that search for a whole table. The
 * optional rooted name that the search yields drives the rest: findSourceFiles matches typed names
 * against it, and fullFilename falls back to the recorded name without it.
 */
#include "debugger/symbols/source_file.hpp"

#include "common/show.hpp"
#include "common/top_level.hpp"
#include "object/symbol.hpp"

#include <string_view>

namespace vornale::debugger::info {

namespace {

// The text after the last "/", or the whole text.
std::string_view lastComponent(std::string_view path) {
  // A path that ends in "/" has an empty last component.
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

// Builds the key from the same two values under which addSourceFile enters a record, so it leads
// back to that record's entry.
SourceFileKey sourceFileKey(const SourceFileInfo& file) {
  return SourceFileKey{file._sourceFilename, file._compileDirectory};
}

SourceFiles fileInfo(SourceFiles files, std::map<SourceFileKey, SourceFileInfo> info) {
  files._fileInfo = std::move(info);
  return files;
}

// The name is half of the key, so a changed record no longer belongs under the key it was stored
// with.
SourceFileInfo sourceFilename(SourceFileInfo file, std::string name) {
  file._sourceFilename = std::move(name);
  return file;
}

SourceFileInfo rootedFilename(SourceFileInfo file, std::optional<std::string> name) {
  file._rootedFilename = std::move(name);
  return file;
}

SourceFileInfo macroInfo(SourceFileInfo file, bool available) {
  file._macroInfo = available;
  return file;
}

// The result refers into `file` and must not outlive it, so don't keep the reference when passing
// a temporary.
const std::string& fullFilename(const SourceFileInfo& file) {
  return file._rootedFilename ? *file._rootedFilename : file._sourceFilename;
}

std::vector<SourceFileInfo> findSourceFiles(const SourceFiles& files, const std::string& name) {
  // The table is ordered by recorded name, so this scans all of it. An absent rooted name equals
  // no string, which skips files that were not found; several entries may share one rooted name.
  const auto rootedAs = [&](const std::string& rooted) {
    std::vector<SourceFileInfo> found;
    for (const auto& [key, file] : files._fileInfo)
      if (file._rootedFilename == rooted)
        found.push_back(file);
    return found;
  };
  if (name.starts_with('/')) {
    if (std::vector<SourceFileInfo> found = rootedAs(name); !found.empty())
      return found;
    // The same file by another path: through a link, or with "." or "..".
    std::vector<SourceFileInfo> found;
    for (const auto& [key, file] : files._fileInfo)
      if (file._rootedFilename && common::namesOneFile(name, *file._rootedFilename))
        found.push_back(file);
    if (!found.empty())
      return found;
  }
  std::vector<SourceFileInfo> recorded;
  // An empty directory sorts first, so the bound lands on the first entry of that name. With "a.c"
  // in "", "/x" and "/y" the loop takes all three and stops at "b.c".
  for (auto it = files._fileInfo.lower_bound(SourceFileKey{name});
       it != files._fileInfo.end() && it->first._keyName == name; ++it)
    recorded.push_back(it->second);
  if (!recorded.empty())
    return recorded;
  const std::string_view last = lastComponent(name);
  std::optional<std::string> smallest;
  for (const auto& [key, file] : files._fileInfo) {
    const auto& rooted = file._rootedFilename;
    // The suffix test alone would let "main.c" match "/src/domain.c"; comparing last components
    // rules that out. Keeping one smallest path avoids mixing different files: "x.c" picks
    // "/a/x.c" over "/b/x.c".
    if (rooted && rooted->ends_with(name) && lastComponent(*rooted) == last &&
        (!smallest || *rooted < *smallest))
      smallest = *rooted;
  }
  return smallest ? rootedAs(*smallest) : std::vector<SourceFileInfo>{};
}

SourceFiles addSourceFile(const kernel::SearchPath& path, const kernel::EnvironmentDirectories& env,
                          bool macroFlag, const std::string& language, const SourceFiles& files,
                          const std::string& name, const std::string& directory) {
  const SourceFileKey key{name, directory};
  if (files._fileInfo.contains(key))
    return files;
  SourceFiles result = files;
  // The fields are filled by position, so reordering SourceFileInfo's members could silently swap
  // the language and the directory, both strings.
  result._fileInfo.emplace(key, SourceFileInfo{name, kernel::locateFile(env, path, name, directory),
                                               macroFlag, language, directory});
  return result;
}

SourceFiles relocateSourceFiles(const kernel::SearchPath& path,
                                const kernel::EnvironmentDirectories& env,
                                const SourceFiles& files) {
  SourceFiles result = files;
  // The search starts from the recorded name and not the previous rooted one, so results of an
  // earlier path don't carry over. Keys hold no rooted name, so entries can change in place.
  for (auto& [key, file] : result._fileInfo)
    file._rootedFilename =
        kernel::locateFile(env, path, file._sourceFilename, file._compileDirectory);
  return result;
}

SourceFiles unionSourceFiles(const SourceFiles& a, const SourceFiles& b) {
  SourceFiles result = a;
  // Map insertion skips keys already present, so an entry of `a` stays whole, rooted name
  // included, and no fields are merged.
  result._fileInfo.insert(b._fileInfo.begin(), b._fileInfo.end());
  return result;
}

FunctionInfo symbolToFunctionInfo(const common::Symbol& symbol) {
  return FunctionInfo{translator::showSymbol(symbol), std::nullopt};
}

// The compilation directory is not printed, so two records that differ only there are unequal yet
// show the same text.
void showsPrec(std::string& out, int prec, const SourceFileInfo& file) {
  common::showRecord(out, prec, "SourceFileInfo",
                     common::field("_sourceFilename", file._sourceFilename),
                     common::field("_rootedFilename", file._rootedFilename),
                     common::field("_macroInfo", file._macroInfo),
                     common::field("_sourceLanguage", file._sourceLanguage));
}

void showsPrec(std::string& out, int prec, const FunctionInfo& function) {
  common::showRecord(out, prec, "FunctionInfo", common::field("fiName", function.fiName),
                     common::field("fiSourceLine", function.fiSourceLine));
}

} // namespace vornale::debugger::info
