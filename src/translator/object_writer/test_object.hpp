#pragma once
// Building blocks for tests that write objects: a stand-in instruction
// type, word and relocation nodes, fragments, sections, symbol definitions
// and the Nut configuration and options that the object writer is called
// with.

#include "translator/assembler/test_config.hpp"
#include "translator/object_writer/object_writer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::elf::test_object {

namespace a = translator::assembler;
namespace expr = translator::expr;
using translator::target::nut::CPU;
using translator::target::nut::Reg;

struct Instr {
  std::string name;
  friend bool operator==(const Instr&, const Instr&) = default;
};
using Op = a::OpCode<Instr>;
using Section = a::Section<Op>;

// A "nop" line of a source file.
inline a::Node<Instr> nopAt(const std::string& file, std::int64_t line) {
  return a::INode<Instr>{Instr{"nop"},
                         a::SourceContext{{common::SourcePos{{file, line, 1}, " nop"}}}};
}

inline Op words(const std::vector<std::int64_t>& values,
                const a::Node<Instr>& node = nopAt("t.s", 1)) {
  std::vector<expr::Expr> exprs;
  for (const std::int64_t v : values)
    exprs.push_back(expr::Value{v});
  return a::OpWords<Instr>{exprs, node};
}

inline Op relocated(std::vector<translator::RelocationExpr> requests, Op inner) {
  return a::RelocationNode<Instr>{std::nullopt, std::move(requests),
                                  std::make_shared<const Op>(std::move(inner))};
}

inline a::Fragment<Op> fragment(std::int64_t id, std::vector<Op> nodes, std::uint64_t size,
                                std::vector<a::FragmentAttribute> attributes = {},
                                translator::Alignment alignment = translator::Alignment{1}) {
  return a::Fragment<Op>{a::FragmentID{id}, std::move(attributes), alignment,
                         std::nullopt,      std::nullopt,          size,
                         std::move(nodes)};
}

// A fragment that tree shaking keeps, aligned on two words.
inline a::Fragment<Op> rootFragment(std::int64_t id, std::vector<Op> nodes, std::uint64_t size) {
  return fragment(id, std::move(nodes), size, {a::FragmentAttribute::Root},
                  translator::Alignment{2});
}

inline Section section(std::int64_t id, const std::string& name, common::SectionType type,
                       std::vector<a::Fragment<Op>> fragments) {
  std::uint64_t size = 0;
  for (const auto& f : fragments)
    size += f.fragmentSize;
  return Section{a::SectionID{id}, a::sectionName(name), type,
                 std::nullopt,     std::move(fragments), size};
}

// The place `offset` words into a fragment of section 1.
inline expr::Expr at(std::int64_t fragmentId, std::uint64_t offset) {
  return expr::Reloc{expr::SectionID{1}, a::FragmentID{fragmentId}, offset};
}

// What the object writer needs besides the sections: the target
// configuration, the options, the debug information, the symbols and the
// runtime attributes.
struct WriterInputs {
  a::AsConfig<Reg> config = a::testing::configFor(a::testing::nutRecord(CPU::Nut));
  translator::target::nut::NutOptions options = translator::target::nut::defaultOptionsNut();
  dwarf::ToolSpecificDebugInfo<Reg> debugInfo;
  a::Environment environment;
  std::vector<translator::RTAttr> runtimeAttributes;

  void define(const std::string& name, std::optional<expr::Expr> value,
              translator::SymbolBinding binding, const common::SourcePos& where) {
    environment.symbolTree.insert_or_assign(
        translator::PlainSymbolKey{common::intern(name)},
        a::SymbolValue{std::move(value), binding, std::nullopt, where});
  }

  // The object of the sections, named `name` by its reader (the bytes do
  // not hold the name), as an assembly unit compiled in /w.
  ObjectCode object(const std::string& name, const std::vector<Section>& units,
                    const std::vector<std::string>& includes = {}) const {
    return object(name, units, includes, common::Language::Assembly, {});
  }

  // The same as a unit of `language` that requires the names. The object
  // writer is instantiated for this instruction type once, in
  // test_object_test_support.cpp.
  ObjectCode object(const std::string& name, const std::vector<Section>& units,
                    const std::vector<std::string>& includes, common::Language language,
                    const std::vector<common::Symbol>& requiredSymbols) const;
};

} // namespace vornale::file::elf::test_object
