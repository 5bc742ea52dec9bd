#include "tools/gorvel/run_assembler.hpp"

#include <clocale>
#include <ctime>

namespace vornale::tools::gorvel {

std::string defaultOutputName(const std::string& source, std::string_view extension) {
  const std::size_t slash = source.find_last_of('/');
  std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos)
    name.erase(dot);
  name += '.';
  name += extension;
  return name;
}

bool isSourceFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string listDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // English month names and the 24-hour clock whatever the user's locale.
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%s/%d  %02d:%02d:%02d", local.tm_mday,
                months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec);
  return text;
}

} // namespace vornale::tools::gorvel
