#include "common/util.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace vornale::common {

namespace {

bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Joins from the right: the last component with the empty text, then each
// earlier one with the result so far.
std::string joinComponents(const std::vector<std::string>& components) {
  std::string out;
  for (auto it = components.rbegin(); it != components.rend(); ++it)
    out = joinPath(*it, out);
  return out;
}

// The leading run of separators (the root) if any, then each run of other
// characters with the separators that follow it: "/usr//lib/" gives "/",
// "usr//", "lib/".
std::vector<std::string> splitComponents(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const auto separatorsFrom = [&](std::size_t j) {
    while (j < path.size() && path[j] == '/')
      ++j;
    return j;
  };
  if (const std::size_t rootEnd = separatorsFrom(0); rootEnd > 0) {
    out.emplace_back(path.substr(0, rootEnd));
    i = rootEnd;
  }
  while (i < path.size()) {
    std::size_t j = i;
    while (j < path.size() && path[j] != '/')
      ++j;
    j = separatorsFrom(j);
    out.emplace_back(path.substr(i, j - i));
    i = j;
  }
  return out;
}

bool isRoot(const std::string& component) { return component.front() == '/'; }

// One pass that drops "." components and each "name/.." pair, and a ".."
// directly after the root.
std::vector<std::string> removeDots(const std::vector<std::string>& components) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < components.size();) {
    const std::string& a = components[i];
    const bool parentFollows = i + 1 < components.size() && components[i + 1] == "..";
    if (a == ".") {
      i += 1;
    } else if (parentFollows && a != ".." && !isRoot(a)) {
      i += 2;
    } else if (parentFollows && isRoot(a)) {
      out.push_back(a);
      i += 2;
    } else {
      out.push_back(a);
      i += 1;
    }
  }
  return out;
}

} // namespace

std::string joinPath(std::string_view dir, std::string_view name) {
  if (isAbsolute(name) || dir.empty())
    return std::string(name);
  if (name.empty())
    return std::string(dir);
  std::string out(dir);
  if (out.back() != '/')
    out += '/';
  out += name;
  return out;
}

std::string expandHomePath(std::string_view home, std::string_view path) {
  // Without a home directory "~/" would silently become relative.
  if (!home.empty() && path.size() >= 2 && path[0] == '~' && path[1] == '/')
    return joinPath(home, path.substr(2));
  return std::string(path);
}

std::string canonicalize(std::string_view cwd, std::string_view home, std::string_view path) {
  std::string p = expandHomePath(home, path);
  if (!isAbsolute(p))
    p = joinPath(cwd, p);
  std::vector<std::string> components = splitComponents(p);
  for (auto& c : components)
    if (!isRoot(c) && c.back() == '/')
      c.pop_back();
  for (;;) {
    std::vector<std::string> next = removeDots(components);
    if (next == components)
      break;
    components = std::move(next);
  }
  return joinComponents(components);
}

std::string makeValidFilename(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

std::string normalizeCaseMapFilePath(std::string_view path) { return std::string(path); }

std::optional<std::string> searchFile(const std::vector<std::string>& dirs, std::string_view name) {
  for (const auto& dir : dirs) {
    std::string candidate = joinPath(dir, name);
    std::error_code ec;
    const auto status = std::filesystem::status(candidate, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
      return candidate;
  }
  return std::nullopt;
}

std::string datetimeTextAt(std::time_t when) {
  // The month names are spelled out here rather than taken from strftime so
  // that a locale the program has set cannot change the header text.
  static constexpr std::array<std::string_view, 12> months = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  return fmt::format("{:02}/{}/{}  {:02}:{:02}:{:02}", local.tm_mday, months[local.tm_mon],
                     local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

std::string datetimeText() { return datetimeTextAt(std::time(nullptr)); }

} // namespace vornale::common
