#pragma once
// What every parse of a debugger expression runs under: the language in
// force, whether value-history references are allowed, where the expression
// ends inside a longer command line, which operators are withheld, how an
// address literal is written and becomes a target address, the target's
// register description and the qualifier words it accepts. Built by the
// callers of the parse entry points, mostly from the target description;
// special configurations derive from the usual one by replacing one field.

#include "common/address.hpp"
#include "common/enum.hpp"
#include "common/expression/operator.hpp"
#include "common/language.hpp"
#include "debugger/expression/data.hpp"
#include "object/assembler/as_config.hpp"
#include "translator/compiler/qualifier.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {

// The form of address literal the grammar accepts after "*" and the memory
// kind it gives: a code address without bank, a data address without bank,
// or a code address with an optional "bank:" before the number.
enum class AddressParser : std::uint8_t { PlainCodeAddress, PlainDataAddress, BankedCodeAddress };

} // namespace vornale::debugger::expression

template <> struct vornale::common::EnumInfo<vornale::debugger::expression::AddressParser> {
  static constexpr std::string_view typeName = "AddressParser";
  static constexpr std::array<std::string_view, 3> names = {"PlainCodeAddress", "PlainDataAddress",
                                                            "BankedCodeAddress"};
  static constexpr bool textForm = false;
};

namespace vornale::debugger::expression {

// How the target makes a full address of a number written in an address
// literal, in the given memory kind and bank.
using CreateAddress = std::function<FullAddress(MemoryKind, std::uint64_t, std::optional<Bank>)>;

template <typename R> struct ParserConfig {
  common::Language language = common::Language::C;
  bool allowHistory = false;
  // The tokenizer stops where the rest of the text starts with it.
  std::optional<std::string> tokenTerminator;
  // Operators the tokenizer never makes; their spellings split into shorter
  // operators or single characters.
  std::vector<common::expression::Op> disabledOperators;
  AddressParser addressParser = AddressParser::PlainCodeAddress;
  CreateAddress createAddress;
  // The register description: blocked registers and register synonyms.
  std::shared_ptr<const translator::assembler::AsConfig<R>> asConfig;
  // The target's own qualifiers accepted in type names, besides the four C
  // qualifiers that every target accepts.
  translator::compiler::QualifierSet targetQualifiers;
  // Names that stand for a type where a name alone in parentheses reads
  // both as a type and as a value: a cast, or `sizeof` of the type.
  std::vector<std::string> typeNames;
};

// The usual starting value: no value history, no terminator, every
// operator, the target's own typedef names as type names.
template <typename R>
ParserConfig<R> parserConfig(common::Language language, AddressParser addressParser,
                             CreateAddress createAddress,
                             std::shared_ptr<const translator::assembler::AsConfig<R>> asConfig,
                             translator::compiler::QualifierSet targetQualifiers) {
  return ParserConfig<R>{language,
                         false,
                         std::nullopt,
                         {},
                         addressParser,
                         std::move(createAddress),
                         std::move(asConfig),
                         std::move(targetQualifiers),
                         {targetTypedefNames.begin(), targetTypedefNames.end()}};
}

// The configuration with value-history references allowed.
template <typename R> ParserConfig<R> withHistory(ParserConfig<R> config) {
  config.allowHistory = true;
  return config;
}

// The configuration that ends the expression where the text starts with
// `terminator`.
template <typename R>
ParserConfig<R> withTerminator(ParserConfig<R> config, std::string terminator) {
  config.tokenTerminator = std::move(terminator);
  return config;
}

// The configuration with `operators` put in front of the disabled ones.
template <typename R>
ParserConfig<R> disableOperators(ParserConfig<R> config,
                                 const std::vector<common::expression::Op>& operators) {
  config.disabledOperators.insert(config.disabledOperators.begin(), operators.begin(),
                                  operators.end());
  return config;
}

} // namespace vornale::debugger::expression
