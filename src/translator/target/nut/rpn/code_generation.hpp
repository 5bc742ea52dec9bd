#pragma once
// The module form of an RPN program, for the object file: the program as a
// user-code program in ROM (one 10-bit word per program byte, the first byte
// of each step marked, a COPY header in front, the last word of each END
// set), its function address table with one entry per global label, and
// the symbols through which the linker completes both: the label symbols,
// the FAT entry symbols ("FAT entry: " and the label's name) that XROM
// calls by name refer to, and the external FAT entries the program calls
// without defining them.

#include "object/assembler/section.hpp"
#include "object/expr/expr.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/assembler/node.hpp"
#include "translator/target/nut/code_generator.hpp"
#include "translator/target/nut/rpn/instruction.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::target::nut::rpn {

using RpnOpCode = assembler::OpCode<RpnInstr>;
using RpnSection = assembler::Section<RpnOpCode>;

// A global label of the program: its name (the operand's bytes without the
// key-assignment byte) and its place in the RPN section.
struct LabelEntry {
  Bytes name;
  expr::Expr address;
};

// The symbol of a global label: the prefix, then the name.
std::string labelSymbol(const std::string& prefix, const Bytes& name);

// The symbol of the FAT entry of a name: "FAT entry: " and the name.
std::string fatEntrySymbol(const Bytes& name);

// A label symbol as listings show it: as the assembler writes a symbol,
// with the label after the prefix in the calculator's characters as they
// are written (`├A` for the codes 127 and 65, ΣX for 126 and 88).
std::string shownLabelSymbol(const std::string& prefix, std::string_view symbol);

// The two sections, "FAT" (id 0) and "RPN" (id 1), of the program of the
// given size in bytes, and the environment with the program's symbols, or
// the first error of the symbol definitions (a global label defined twice,
// a global label without a name, ...). Shapes that the front end never
// delivers (a node that is no instruction, a step without bytes) are
// internal errors.
std::pair<std::vector<RpnSection>, std::expected<assembler::Environment, std::string>>
codeGenerate(const NutOptions& options, const assembler::Environment& environment,
             const std::string& sourceFile, const std::pair<std::int64_t, Program>& program);

// The FAT entries of the labels in program order: the Nut FATRPN item of
// each label's symbol, its location counter at word 2k of the FAT section.
std::vector<RpnOpCode> fatEntries(const NutOptions& options, const std::vector<LabelEntry>& labels,
                                  const std::string& sourceFile);

// The machine-code node with its Nut instructions carried as RPN steps, in
// the empty RPN context.
RpnOpCode wrapMCODE(const NutOpCode& node);

// The node with each word's location counter resolved to `fatAddress`, the
// entry's own place in the FAT section.
NutOpCode expandLC(std::uint64_t fatAddress, const NutOpCode& node);

// The symbol definitions: the FAT entry symbols (public, or external when
// the FAT is left to another object), the label symbols, then the FAT
// entries that XROM calls by name and `.local` functions need from
// elsewhere.
std::expected<assembler::Environment, std::string>
addSym(const NutOptions& options, const assembler::Environment& environment,
       const std::string& sourceFile, const Program& program, const std::vector<LabelEntry>& labels,
       const std::vector<Bytes>& localNames);

} // namespace vornale::translator::target::nut::rpn
