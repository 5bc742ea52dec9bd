/*
 * Raises the selection's internal failures, which must not return because callers go straight on
 * to use the value found missing, and looks up recorded use counts.
 */
#include "translator/compiler/cg/register_variable_selection.hpp"

#include "translator/compiler/failure.hpp"

namespace vornale::translator::compiler::cg::register_variable_detail {

namespace {
constexpr std::string_view module = "Translator/Compiler/CG/RegisterVariable";
std::string at(std::string_view position) {
  return std::string(module) + ":" + std::string(position);
}
} // namespace

void entryNotEnter() { patternFailure(at("167:7-48"), "Enter _ params"); }

void noSingleRegisterClass() { patternFailure(at("173:21-56"), "Just rc"); }

void candidateWithoutVariable() { patternFailure(at("184:15-81"), "Just (_, var)"); }

void noSSAIdRecord() { patternFailure(at("130:7-49"), "Just SSAIdRecord {..}"); }

// Reached for an allocation neither in a register nor on the stack, and only once that parameter's
// lazy location is read.
void locationOfVoid() { nonExhaustive(at("(217,7)-(218,52)"), "function location"); }

// An absent key stays distinct from a count of 0: parameterArrivals skips the former but accepts
// the latter, while pinnedParameters skips both.
std::optional<std::int64_t> recordedUses(const std::map<il::VarIdentSSA, std::int64_t>& uses,
                                         std::int64_t key) {
  const auto found = uses.find(il::VarIdentSSA{key});
  return found == uses.end() ? std::nullopt : std::optional(found->second);
}

} // namespace vornale::translator::compiler::cg::register_variable_detail
