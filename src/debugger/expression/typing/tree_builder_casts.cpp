#include "debugger/expression/typing/tree_builder_casts.hpp"

#include "common/overloaded.hpp"
#include "debugger/expression/typing/tree_builder_terms.hpp"
#include "debugger/expression/typing/tree_builder_type_names.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/symbols/debug_type_lookup.hpp"
#include "file/dwarf/die.hpp"
#include "translator/compiler/il/cast.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vornale::debugger::expression {
namespace cast_typing {
namespace {

namespace dwarf = file::dwarf;
namespace il = translator::compiler::il;
using A = ExpressionAttribute;
using translator::target::nut::Reg;

// The single name of a type name without pointer part that no typedef of
// the run's scope bears: the name that may denote an object.
std::optional<std::string> objectNameCandidate(const TreeBuilderEnv& env, const SizeOfType& term) {
  if (term.specifiers.size() != 1 || !term.declarators.empty() || !env.debugInfo())
    return std::nullopt;
  const auto* name = std::get_if<TypedefSpecifier>(&term.specifiers.front());
  if (!name || kernel::knownTypedefName(*env.debugInfo(), env.scope(), name->name))
    return std::nullopt;
  return name->name;
}

// The type of the object of that name that sizeof measures: a variable's
// type, a function's result type, an enumeration constant's declaring
// enumeration; nothing for an object without one.
std::optional<DQT> measuredObjectType(const TreeBuilderEnv& env, const std::string& name) {
  const kernel::ProgramDebugInfo& info = *env.debugInfo();
  const auto found =
      kernel::lookupObjectByName(info, kernel::isFuncOrVarOrEnumerator, name, env.scope());
  if (!found)
    return std::nullopt;
  const auto& [node, entry] = found->ndie;
  using Result = std::optional<DQT>;
  return std::visit(common::overloaded{
                        [&](const dwarf::DIE_Variable<dwarf::RefDIE>& variable) -> Result {
                          if (!variable._variable_type)
                            return std::nullopt;
                          return kernel::dqtFromRef(info, *variable._variable_type);
                        },
                        [&](const dwarf::DIE_SubProgram<dwarf::RefDIE>& function) -> Result {
                          if (!function._sub_program_type)
                            return std::nullopt;
                          return kernel::dqtFromRef(info, *function._sub_program_type);
                        },
                        [&](const dwarf::DIE_Enumerator<dwarf::RefDIE>&) -> Result {
                          return declaringEnumerationType(info, node);
                        },
                        [](const auto&) -> Result { return std::nullopt; },
                    },
                    entry);
}

// The operand converted to the type. Kept out of line, as the type name's
// resolution is: a chain of casts then costs the stack only a small frame
// per cast.
[[gnu::noinline]] ExpressionTree convertedOperand(const DQT& type, ExpressionTree operand) {
  const translator::clang::CastKind kind = il::castKind(type, il::nodeType(operand));
  return il::pattern::Cast<A>(type, kind, std::move(operand));
}

[[gnu::noinline]] std::expected<DQT, std::string> castType(const TreeBuilderEnv& env,
                                                           const TermCast<Reg>& term) {
  return resolveTypeName(env, term.specifiers, term.declarators);
}

TreeResult sizeOf(const TreeBuilderEnv& env, DQT measured) {
  return il::pattern::SizeOf<A>(env.typeSystem().size_t_, std::move(measured), std::nullopt);
}

} // namespace
} // namespace cast_typing

TreeResult buildCast(const TreeBuilderEnv& env,
                     const TermCast<translator::target::nut::Reg>& term) {
  const auto type = cast_typing::castType(env, term);
  if (!type)
    return std::unexpected(type.error());
  TreeResult operand = env.buildExpression(*term.operand);
  if (!operand)
    return operand;
  return cast_typing::convertedOperand(*type, std::move(*operand));
}

TreeResult buildSizeOfType(const TreeBuilderEnv& env, const SizeOfType& term) {
  try {
    if (const auto name = cast_typing::objectNameCandidate(env, term))
      if (auto measured = cast_typing::measuredObjectType(env, *name))
        return cast_typing::sizeOf(env, std::move(*measured));
  } catch (const kernel::BadDebugInfo& failure) {
    return std::unexpected(failure.what());
  }
  const auto type = resolveTypeName(env, term.specifiers, term.declarators);
  if (!type)
    return std::unexpected(type.error());
  return cast_typing::sizeOf(env, *type);
}

} // namespace vornale::debugger::expression
