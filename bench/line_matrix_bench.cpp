// The source line of an address, asked once per simulated instruction by a
// source-level step: 200 line-table sequences side by side over 64K
// addresses, 100 rows each (20,000 rows), from 20 files rooted on the host,
// looked up at random addresses.

#include "debugger/symbols/line_number.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vornale::debugger;
using vornale::file::dwarf::FileEntry;
using vornale::file::dwarf::LineRow;
using vornale::file::dwarf::LineSequence;
using vornale::file::dwarf::LineUnit;

constexpr std::uint64_t sequenceCount = 200;
// Integer division gives 327, so the 200 sequences cover 0 to 65399 and the last 136 of the 64K
// addresses belong to none. The span has to stay above 298, or the ordinary rows, the last at
// offset 297, would reach the end row at span - 1.
constexpr std::uint64_t sequenceSpan = 0x10000 / sequenceCount;
constexpr std::uint64_t rowsPerSequence = 100;
constexpr std::int64_t fileCount = 20;

FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

std::vector<LineUnit> program() {
  LineUnit unit;
  for (std::int64_t f = 1; f <= fileCount; ++f)
    unit.files[f] = FileEntry{"src/file" + std::to_string(f) + ".s", {}, 0, 0};
  for (std::uint64_t s = 0; s < sequenceCount; ++s) {
    const std::uint64_t start = s * sequenceSpan;
    LineSequence sequence{code(start), code(start + sequenceSpan - 1), {}};
    // The bound is inclusive: rows 0 to 99 are the ordinary ones, 3 addresses apart, and row 100
    // only closes the sequence at its last address. For sequence 1 they run from 327 to 624, and
    // the end row is at 653.
    for (std::uint64_t r = 0; r <= rowsPerSequence; ++r) {
      LineRow row = vornale::file::dwarf::newLNState(
          code(r == rowsPerSequence ? start + sequenceSpan - 1 : start + r * 3), true);
      // File numbers start at 1, as the keys of unit.files do; sequences 0, 20 and 40 all name
      // file 1, so each file is shared by 10 sequences.
      row._smFile = vornale::file::dwarf::FileNo{1 + static_cast<std::int64_t>(s) % fileCount};
      row._smLine = static_cast<std::int64_t>(r + 1);
      row._smEndSequence = r == rowsPerSequence;
      sequence.rows.push_back(row);
    }
    unit.sequences.push_back(std::move(sequence));
  }
  return {unit};
}

info::SourceLineInfo matrix() {
  const std::vector<LineUnit> units = program();
  const info::AddSourceFile rootUnderProject =
      [](const kernel::EnvironmentDirectories&, bool macro, const std::string& language,
         const info::SourceFiles& files, const std::string& name, const std::string& directory) {
        info::SourceFiles result = files;
        const std::string rooted = "/home/user/projects/calculator/" + name;
        result._fileInfo.emplace(info::SourceFileKey{name, directory},
                                 info::SourceFileInfo{name, rooted, macro, language, directory});
        return result;
      };
  // The loader ignores the name it is given and returns a copy of the same units.
  return info::newSourceLineInfo([&](std::string_view) { return units; }, rootUnderProject, {},
                                 {vornale::file::elf::NamedSectionHeader{}})
      ->first;
}

void BM_SourceLineColumnAtRandomAddresses(benchmark::State& state) {
  const info::SourceLineInfo info = matrix();
  // The fixed seed gives each run the same addresses, so results can be compared between runs.
  std::mt19937_64 random(41);
  std::vector<FullAddress> addresses;
  // Drawn before the timed loop, so that the generator's cost stays out of the measurement; the
  // loop then cycles through these 4096.
  for (int i = 0; i < 4096; ++i)
    addresses.push_back(code(random() % 0x10000));
  std::size_t next = 0;
  for (auto _ : state) {
    auto answer = info::sourceLineColumn(info, addresses[next++ % addresses.size()]);
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SourceLineColumnAtRandomAddresses);

} // namespace

BENCHMARK_MAIN();
