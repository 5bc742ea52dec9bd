// Fuzz target of the names a semihosted program opens host files by: the
// input is the name's units in target memory, read and escaped as the
// handler reads a string, and opened under a fresh root in each of the four
// modes. The root holds a directory, a FIFO, a link that climbs out and a
// link to an absolute path outside, which names a file beside the root.
//
// Input: one unit a byte, except that 0xFF introduces a unit of the next 4
// bytes (big-endian), for codes beyond a byte; a 0 unit or the end of the
// input ends the name.
//
// After each open, the opened descriptor lies inside the root, the root's
// parent lists what it did before and the file outside is unchanged; an
// open never waits (the fuzzer's time-out catches one that does).

#include "common/io_failure.hpp"
#include "common/temporary_directory_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/target/semihosting_request.hpp"
#include "debugger/target/semihosting_test_support.hpp"
#include "fuzz_check.hpp"
#include "platform/host_file.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace target = vornale::debugger::target;
namespace fixture = target::semihosting_fixture;
using vornale::platform::HostOpenMode;

constexpr char outsideContents[] = "outside the root";

// The open descriptors of the process, with their targets.
std::set<std::pair<int, std::string>> openDescriptors() {
  std::set<std::pair<int, std::string>> out;
  DIR* listing = ::opendir("/proc/self/fd");
  check(listing != nullptr);
  while (const dirent* entry = ::readdir(listing)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == ::dirfd(listing))
      continue;
    std::error_code error;
    const fs::path target = fs::read_symlink(fs::path("/proc/self/fd") / entry->d_name, error);
    out.emplace(fd, error ? std::string() : target.string());
  }
  ::closedir(listing);
  return out;
}

std::set<std::string> listing(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The directory of the root and the file outside it, removed at exit.
struct Scratch {
  Scratch() { std::ofstream(outside(), std::ios::binary) << outsideContents; }
  fs::path root() const { return directory / "root"; }
  fs::path outside() const { return directory / "outside.txt"; }

  // A new root with the entries a name may meet.
  void freshRoot() const {
    fs::remove_all(root());
    fs::create_directory(root());
    fs::create_directory(root() / "d");
    check(::mkfifo((root() / "fifo").c_str(), 0600) == 0);
    fs::create_symlink("../../x", root() / "link");
    fs::create_symlink(outside(), root() / "abs");
  }

  vornale::common::testing::TemporaryDirectory temporary{"vornale-pathfuzz-"};
  fs::path directory = fs::canonical(temporary.path());
};

const Scratch& scratch() {
  static const Scratch shared;
  return shared;
}

// The units of the name, ended by a 0.
std::vector<std::uint64_t> nameUnits(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint64_t> units;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint64_t unit = data[i];
    if (unit == 0xFF && i + 4 < size) {
      unit = (std::uint64_t{data[i + 1]} << 24) | (std::uint64_t{data[i + 2]} << 16) |
             (std::uint64_t{data[i + 3]} << 8) | data[i + 4];
      i += 4;
    }
    if (unit == 0)
      break;
    units.push_back(unit);
  }
  units.push_back(0);
  return units;
}

// The name as the handler reads it from memory holding the units.
std::expected<std::string, std::string> readName(const std::vector<std::uint64_t>& units) {
  vornale::debugger::frame::TargetView view;
  view.readMemory =
      [&units](const vornale::debugger::FullAddress& at,
               std::int64_t count) -> std::expected<std::vector<std::uint64_t>, std::string> {
    std::vector<std::uint64_t> out;
    for (std::int64_t i = 0; i < count; ++i) {
      const std::uint64_t index = at._address._unAddress + static_cast<std::uint64_t>(i);
      out.push_back(index < units.size() ? units[index] : 1);
    }
    return out;
  };
  const target::SemiHostingRequests requests(
      scratch().root().string(), target::nut::testing::plainDebuggerConfig(),
      [view](const target::Core&) { return view; }, nullptr, fixture::semiHostedStop());
  static const target::Core core = fixture::semiHostedCore();
  return requests.readTargetString(
      core, {vornale::debugger::Address{0}, vornale::debugger::MemoryKind::Data, std::nullopt});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& s = scratch();
  const auto name = readName(nameUnits(data, size));
  if (!name)
    return 0;
  const std::string inside = s.root().string() + "/";
  for (const HostOpenMode mode :
       {HostOpenMode::Read, HostOpenMode::Write, HostOpenMode::Append, HostOpenMode::ReadWrite}) {
    s.freshRoot();
    const std::set<std::string> around = listing(s.directory);
    const auto before = openDescriptors();
    std::shared_ptr<vornale::platform::HostFile> file;
    try {
      file = vornale::platform::HostFile::openUnder(s.root().string(), *name, mode);
    } catch (const vornale::common::IOFailure&) {
    }
    for (const auto& descriptor : openDescriptors())
      if (!before.contains(descriptor))
        check(descriptor.second.starts_with(inside));
    check(listing(s.directory) == around);
    check(contents(s.outside()) == outsideContents);
  }
  return 0;
}
