#pragma once
// Memories and sections for the tests of the text image writers, with only
// the fields the writers read.

#include "linker/image/memory_image.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vornale::translator::linker::testing {

// The bytes first, first + 1, ... of the given count.
inline Bytes counting(std::size_t count, unsigned first = 0) {
  Bytes bytes;
  for (std::size_t i = 0; i < count; ++i)
    bytes += static_cast<char>((first + i) & 0xFF);
  return bytes;
}

inline Section placed(std::uint64_t location, const Bytes& data) {
  Section s = fragment(".text", 0, 1);
  s.s_location = location;
  s.s_size = data.size();
  s.s_header.sh_data = data;
  return s;
}

// A placeholder for the copy of the scatter memory `name`, at `location`.
inline Section copyOf(const std::string& name, std::uint64_t location) {
  Section s = fragment(".copy", 0, 2);
  s.s_location = location;
  s.s_scatterMemory = ScatterMemory{name, {}};
  return s;
}

// A memory with a fill value whose image starts at `low`.
inline Mem filled(std::uint64_t low, const Bytes& contents, const std::string& name = "ROM") {
  Mem m = memory(name, {});
  m.m_filler = 0xFF;
  m.m_range = AddressRange{low, low + contents.size() - 1};
  m.m_contents = contents;
  return m;
}

// A memory without a fill value holding the sections; its image is left
// empty, since the writers read only the sections.
inline Mem holding(std::vector<Section> sections, const std::string& name = "ROM") {
  Mem m = memory(name, {});
  m.m_sections = std::move(sections);
  return m;
}

// A scatter memory from `low`, copied into the memory named `target`.
inline Mem scattered(const std::string& name, std::uint64_t low, std::vector<Section> sections,
                     const std::string& target = ".copy") {
  Mem m = holding(std::move(sections), name);
  m.m_range = AddressRange{low, low + 0xFF};
  m.m_scatterTo = target;
  return m;
}

// A fresh directory for the files that outside tools read and write,
// removed with them when the value goes.
class ToolDirectory {
public:
  ToolDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vornale-text-image-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
  }
  ~ToolDirectory() { std::filesystem::remove_all(path_); }
  ToolDirectory(const ToolDirectory&) = delete;
  ToolDirectory& operator=(const ToolDirectory&) = delete;

  std::string path(const std::string& name) const { return (path_ / name).string(); }

  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

private:
  std::filesystem::path path_;
};

struct ToolRun {
  int status;
  std::string output;
};

// Runs the shell command; its standard output and error, and its exit
// status.
inline ToolRun runTool(const std::string& command) {
  const std::string both = command + " 2>&1";
  FILE* pipe = popen(both.c_str(), "r");
  if (pipe == nullptr)
    return {-1, "cannot run " + command};
  std::string output;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

inline bool haveTool(const std::string& name) {
  return runTool("command -v " + name + " >/dev/null").status == 0;
}

} // namespace vornale::translator::linker::testing
