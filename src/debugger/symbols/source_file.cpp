#include "debugger/symbols/source_file.hpp"

#include "common/show.hpp"
#include "object/symbol.hpp"

#include <string_view>

namespace vornale::debugger::info {

namespace {

// The text after the last "/", or the whole text.
std::string_view lastComponent(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<SourceFileInfo> recordOf(const SourceFiles& files, const std::string& recorded) {
  const auto it = files._fileInfo.find(recorded);
  if (it == files._fileInfo.end())
    return std::nullopt;
  return it->second;
}

} // namespace

SourceFiles fileInfo(SourceFiles files, std::map<std::string, SourceFileInfo> info) {
  files._fileInfo = std::move(info);
  return files;
}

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

const std::string& fullFilename(const SourceFileInfo& file) {
  return file._rootedFilename ? *file._rootedFilename : file._sourceFilename;
}

std::optional<SourceFileInfo> findSourceFile(const SourceFiles& files, const std::string& name) {
  if (name.starts_with('/')) {
    if (const auto rooted = files._rootedMap.find(name); rooted != files._rootedMap.end())
      if (auto record = recordOf(files, rooted->second))
        return record;
  }
  if (auto record = recordOf(files, name))
    return record;
  const std::string_view last = lastComponent(name);
  for (const auto& [rooted, recorded] : files._rootedMap) {
    if (!rooted.ends_with(name) || lastComponent(rooted) != last)
      continue;
    if (auto record = recordOf(files, recorded))
      return record;
  }
  return std::nullopt;
}

SourceFiles addSourceFile(const kernel::SearchPath& path, const kernel::EnvironmentDirectories& env,
                          bool macroFlag, const std::string& language, const SourceFiles& files,
                          const std::string& name) {
  if (files._fileInfo.contains(name))
    return files;
  const std::optional<std::string> rooted = kernel::locateFile(env, path, name);
  SourceFiles result = files;
  result._fileInfo.emplace(name, SourceFileInfo{name, rooted, macroFlag, language});
  if (rooted)
    result._rootedMap.insert_or_assign(*rooted, name);
  return result;
}

SourceFiles unionSourceFiles(const SourceFiles& a, const SourceFiles& b) {
  SourceFiles result = a;
  result._fileInfo.insert(b._fileInfo.begin(), b._fileInfo.end());
  result._rootedMap.insert(b._rootedMap.begin(), b._rootedMap.end());
  return result;
}

FunctionInfo symbolToFunctionInfo(const common::Symbol& symbol) {
  return FunctionInfo{translator::showSymbol(symbol), std::nullopt};
}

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
