#pragma once
// How the symbol environment changes when a line defines a symbol (a label
// or an equate) or declares symbols public, weak, external or required, with
// the messages for every misuse, and the wording of the error for a symbol
// used undefined. A failure carries the environment to continue with.

#include "translator/assembler/environment.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

struct SymbolFailure {
  Environment environment;
  std::string message;
};

// Defines the symbol with the value (normally binding Local), which it
// takes over. A non-local name defined as a section location becomes the
// context of the local labels that follow.
std::expected<std::pair<Environment, common::Symbol>, SymbolFailure>
addSymbol(const IsLocal& isLocal, const common::Symbol& name, SymbolValue value, Environment env);

// The same on the environment where it stands, which comes out of a
// refusal as addSymbol's failure carries it: the refusal's message, or none
// when the symbol is defined.
std::optional<std::string> addSymbolInPlace(const IsLocal& isLocal, const common::Symbol& name,
                                            SymbolValue value, Environment& env);

// The same attempt on the environment where it stands, which a refusal
// leaves as it was (the definition of an external symbol too): the
// refusal's message, or none when the symbol is defined.
std::optional<std::string> tryAddSymbol(const IsLocal& isLocal, const common::Symbol& name,
                                        SymbolValue value, Environment& env);

// ".public", ".globl", ".global" (binding Public) and ".pubweak" (Weak).
std::expected<Environment, SymbolFailure> makePublic(const IsLocal& isLocal,
                                                     const SymbolBinding& binding,
                                                     const std::vector<common::Symbol>& names,
                                                     const common::SourcePos& pos,
                                                     Environment env);

// ".extern".
std::expected<Environment, SymbolFailure> makeExtern(const IsLocal& isLocal,
                                                     const std::vector<common::Symbol>& names,
                                                     const common::SourcePos& pos,
                                                     Environment env);

// ".require": names not yet known become external; never fails.
Environment makeRequire(const IsLocal& isLocal, const std::vector<common::Symbol>& names,
                        const common::SourcePos& pos, Environment env);

// The error text for a symbol still undefined where its value is needed.
std::string hintedUndefinedSymbol(const common::Symbol& name, const Environment& env);

} // namespace vornale::translator::assembler
