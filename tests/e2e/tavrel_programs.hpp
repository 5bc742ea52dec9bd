#pragma once
// The programs that the tavrel sessions debug, built by gorvel and morkin
// into a session's directory: the demo of examples/tavrel, and from
// tests/fixtures/debugger/ the fixture
// program prog.s with its C declarations, the example program foo.s and
// the branch program branches.s, each on page 0, where the calculator starts
// when it powers on.

#include "run_program.hpp"

#include <cstdint>
#include <string>

namespace vornale::e2e {

// Data addresses of the fixture program's globals, from the first register
// of the calculator's RAM on, as its START presets them (one byte a data
// register, most significant first).
namespace fixture_globals {
inline constexpr std::uint64_t g = 0xC0; // int, 7
inline constexpr std::uint64_t x = 0xC4; // int, 42
inline constexpr std::uint64_t s = 0xC8; // struct S { int a; int b; }, {1, 2}
inline constexpr std::uint64_t p = 0xD0; // struct S *, &s
inline constexpr std::uint64_t t = 0xD2; // struct T { int z; }, {9}
inline constexpr std::uint64_t r = 0xD6; // struct R { unsigned f : 3; }, {0}
} // namespace fixture_globals

// The data address of the demo's global count (examples/tavrel/demo.s):
// the first register of the calculator's RAM.
inline constexpr std::uint64_t demoCountAddress = 0xC0;

// The source of a page-0 program that sleeps until a key: each wake-up
// runs it from address 0, where it turns the display off and sleeps again.
inline const std::string sleepingProgram = "        .public main\n"
                                           "        .section FAT\n"
                                           "        .con    0\n"
                                           "        .con    0\n"
                                           "        .con    0, 0\n"
                                           "        .section code\n"
                                           "main:   distog\n"
                                           "        powoff\n"
                                           "        nop\n"
                                           "        goto    main\n";

// The object of the demo's C declaration `unsigned char count` at that
// address, debug information alone, as examples/tavrel/count.o holds it.
std::string demoDeclarationObject();

// Builds demo.elf from the example's files (examples/tavrel: demo.s,
// count.o, demo.scm, demo.moddesc) as the README builds it, all written
// into `dir`; the path of demo.elf. Fails the test on a failed run.
std::string buildDemoProgram(const ScratchDirectory& dir);

// Builds prog.elf from prog.s and the object of its C declarations; the
// path of prog.elf. Fails the test on a failed run.
std::string buildFixtureProgram(const ScratchDirectory& dir);

// Builds foo.elf from foo.s; its path.
std::string buildExampleProgram(const ScratchDirectory& dir);

// Builds branches.elf from branches.s and the object of the semihosting
// request's C declarations (`action`, `arg` and the argument blocks), with
// which the program ends by exit(0); its path.
std::string buildBranchProgram(const ScratchDirectory& dir);

} // namespace vornale::e2e
