#pragma once
// A page-0 program that counts in the first data register for ever, with
// a public entry and local routines, and the demo's C declaration of that
// register as `unsigned char count`: main clears the register and loops at
// LOOP, calling addtwo, which calls inc twice; inc adds one, and its last
// step, ZEROX, returns. After the two header words main stands at word 2,
// LOOP at 7, addtwo at 0xb, inc at 0x10 and ZEROX at 0x16; only main is
// public. Source lines: main 6, LOOP 10, addtwo 13, inc 16, ZEROX 21.

#include "run_program.hpp"

#include <string>

namespace vornale::e2e {

// Builds count.elf from count.s and the demo's declaration in the
// directory; the path of count.elf. Fails the test on a failed run.
std::string buildCountingProgram(const ScratchDirectory& dir);

} // namespace vornale::e2e
