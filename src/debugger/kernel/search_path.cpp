#include "debugger/kernel/search_path.hpp"

#include "common/util.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {

namespace {

// The compilation directories for `file`: its unit's own when known; else
// those of the units of that name first, where the file was compiled, then
// the others, each group in ascending order.
void appendCompileDirectories(const EnvironmentDirectories& env, const std::string& file,
                              std::string_view ownDirectory, std::vector<std::string>& out) {
  if (!ownDirectory.empty()) {
    out.emplace_back(ownDirectory);
    return;
  }
  for (const bool ownUnit : {true, false})
    for (const auto& [dir, units] : env.cdir)
      if (units.contains(file) == ownUnit)
        out.push_back(dir);
}

// The directories of the search path with each macro replaced by what it
// stands for, once: a replacement is never expanded again.
std::vector<std::string> expandMacros(const EnvironmentDirectories& env, const SearchPath& path,
                                      const std::string& file, std::string_view ownDirectory) {
  std::vector<std::string> out;
  for (const auto& entry : path.directories) {
    if (entry == currentDirMacro)
      out.push_back(env.cwd);
    else if (entry == compileDirMacro)
      appendCompileDirectories(env, file, ownDirectory, out);
    else
      out.push_back(entry);
  }
  return out;
}

} // namespace

std::string searchPathText(const SearchPath& path) {
  std::string out;
  for (const auto& dir : path.directories) {
    if (&dir != &path.directories.front())
      out += ':';
    out += dir;
  }
  return out;
}

void showsPrec(std::string& out, int, const SearchPath& path) { out += searchPathText(path); }

SearchPath normalizeSearchPath(const SearchPath& path) {
  SearchPath out;
  const auto add = [&](std::string_view dir) {
    if (std::find(out.directories.begin(), out.directories.end(), dir) == out.directories.end())
      out.directories.emplace_back(dir);
  };
  for (const auto& dir : path.directories)
    add(dir);
  add(compileDirMacro);
  add(currentDirMacro);
  return out;
}

std::string canonicalizeAbsolute(const EnvironmentDirectories& env, std::string_view path) {
  return common::canonicalize(env.cwd, env.homePath, path);
}

std::optional<std::string> locateFile(const EnvironmentDirectories& env, const SearchPath& path,
                                      std::string_view file, std::string_view ownDirectory) {
  std::vector<std::string> candidates;
  for (const auto& dir : expandMacros(env, path, std::string(file), ownDirectory))
    candidates.push_back(canonicalizeAbsolute(env, common::joinPath(dir, file)));
  // With an empty name searchFile tests each candidate itself, in order, and
  // stops at the first match.
  return common::searchFile(candidates, "");
}

} // namespace vornale::debugger::kernel
