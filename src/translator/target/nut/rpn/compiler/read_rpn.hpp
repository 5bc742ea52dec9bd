#pragma once
// The input of the RPN compiler: one RPN source file (preprocessed, then
// parsed) or one raw program file (".raw" in any letter case), made a
// checked program: null separators where needed, exactly one END and last,
// the output mode's step check, rewrite and jump stage, and the global
// label chain. Problems in the input come back as messages.

#include "common/configuration.hpp"
#include "common/top_level.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/rpn/instruction.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::target::nut::rpn::compiler {

using NutConfiguration = common::Configuration<CPU>;

using StepCheck = std::function<std::expected<Program, Messages>(const Program&)>;
using Rewrite = std::function<Program(const Program&)>;
using JumpStage = std::function<std::expected<Program, Messages>(const Program&)>;

// The predefined macro of RPN source compiled for a RAM program, and for a
// module program.
const std::vector<std::string>& definesForRAM();
const std::vector<std::string>& definesForModule();

// Whether the path names a raw program file: its extension is ".raw" in any
// letter case.
bool isRawPath(std::string_view path);

// The nodes of the steps of a raw program file, numbered from 1: a null
// step between two number entries stays and repeats the number before it,
// every other null step is dropped. Each carries the file, its number and
// its step text, and no position. A decoding failure is a message.
std::expected<Program, Messages> rawProgram(const std::string& path, std::string_view bytes);

// Reads the input and runs the stages in order: the END check, the step
// check, the rewrite, the jump stage, the chain (starting as `chainStart`
// says); the first failing stage gives the messages. A source whose
// preprocessing fails ends the run through `termination` (the preprocessor
// has reported its diagnostics).
std::expected<std::pair<std::int64_t, Program>, Messages>
readRPN(const StepCheck& stepCheck, const Rewrite& rewrite, const JumpStage& jumpStage,
        ChainStart chainStart, const std::string& inputPath, const NutOptions& options,
        const NutConfiguration& configuration, const std::vector<std::string>& macroNames,
        const common::TerminationSupport& termination);

} // namespace vornale::translator::target::nut::rpn::compiler
