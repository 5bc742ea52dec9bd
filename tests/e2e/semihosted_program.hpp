#pragma once
// The semihosted test program as gorvel and morkin build it: a Nut source
// whose START makes the requests given at generation time, one after the
// other, each by filling `action`, `arg`, the argument block and the
// strings in data memory and calling `_DebugBreak` (a bare return), and
// then stays in the loop DONE; and an
// object of its debug information alone, written by the object writer
// from the handler tests' DWARF entries (the blocks, `action` and `arg`),
// linked beside it.

#include "run_program.hpp"

#include "debugger/target/semihosting_test_support.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::e2e {

// One request: the action code, the block's members in field order and
// strings placed beside it.
struct SemiHostedRequest {
  std::int64_t action = 0;
  std::vector<std::int64_t> members;
  std::vector<std::pair<std::uint64_t, std::string>> strings;
};

// A program's work with files under the semihosting root: it writes "data"
// to out.txt and closes it, reads 4 characters of it back to
// `rootFileBuffer` and closes it, writes "x" to "../escape.txt" and closes
// it, and exits with 0.
std::vector<SemiHostedRequest> rootFileRequests();
inline constexpr std::uint64_t rootFileBuffer =
    debugger::target::semihosting_fixture::semiBufferAddress + 0x20;

// Writes the program's sources into the directory and builds prog.elf there;
// fails the test on a failed run. The requests call the routine of that
// name: with another than `_DebugBreak` the program has no semihosting.
void linkSemiHostedProgram(
    const ScratchDirectory& dir, const std::vector<SemiHostedRequest>& requests,
    const debugger::target::semihosting_fixture::SemiHostedProgramShape& shape = {},
    const std::string& breakRoutine = "_DebugBreak");

} // namespace vornale::e2e
