#pragma once
// The variables of a translation unit and of its functions as the compiler's
// back end keeps them: the variable record, the bookkeeping of a
// variable-length array, the storage classes, the plain table keyed by
// variable identity and the table of single-assignment versions.

#include "common/enum.hpp"
#include "common/loc.hpp"
#include "common/options/qualifier.hpp"
#include "common/symbol.hpp"
#include "object/symbol.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/type.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il {

struct Variable {
  std::string varName;
  // The symbol of static storage (globals and static locals); automatic
  // variables have none.
  std::optional<common::Symbol> varSymbol;
  QualType varType;
  SymbolBinding varLinkage;
  bool varStaticLocal = false;
  std::vector<Attribute> varAttributes;
  common::Pos<> varLocation;
};

struct VLA {
  VarIdent vlaAddress;
  VarIdent vlaSize;
  VarIdent vlaAllocSize;
  friend bool operator==(const VLA&, const VLA&) = default;
};

// The storage class that register-variable selection gives a variable.
enum class ClassifiedVariable : std::uint8_t { ClassStatic, ClassRegister, ClassAuto, ClassVLA };

using VariableTable = VarIdentMap<Variable>;
using VariableEntry = std::pair<VarIdent, Variable>;

inline const VariableTable emptyVariables{};

VariableTable insertVariable(VarIdent ident, Variable variable, VariableTable table);
// An identity without an entry is an internal error.
const Variable& lookupVariable(VarIdent ident, const VariableTable& table);
std::optional<Variable> safeLookupVariable(VarIdent ident, const VariableTable& table);
// The entry of the greatest identity; an empty table is an internal error.
VariableEntry findMaxVariable(const VariableTable& table);
std::vector<VariableEntry> assocsVariables(const VariableTable& table);
// The last entry of an identity wins.
VariableTable variablesFromList(const std::vector<VariableEntry>& entries);
VariableTable filterVariables(const std::function<bool(const Variable&)>& keep,
                              const VariableTable& table);
bool nullVariables(const VariableTable& table);
// The entry of the earliest table wins.
VariableTable unionsVariables(const std::vector<VariableTable>& tables);

// Static locals whose name another variable with a symbol shares get the
// symbols ??1name, ??2name, ...: the groups of a name in descending name
// order, their members in ascending identity. Returns the relabelled entries
// alone and the whole table with them replaced.
std::pair<VariableTable, VariableTable> relabelStaticLocals(const VariableTable& table);

bool isAuto(const Variable& variable);
// The memory qualifier of the variable's type, typedefs resolved; several
// are an internal error.
std::optional<common::options::Qualifier> varMemory(const Variable& variable);

struct VariablesSSA {
  VariableTable plainVariables;
  // Each version's variable identity and that variable's record.
  VarIdentSSAMap<VariableEntry> ssaVariables;
};

// A version whose variable has no entry in `variables` is an internal error.
VariablesSSA newVariablesSSA(VariableTable variables, const VarIdentSSAMap<VarIdent>& versions);
VariablesSSA insertSSAVariable(VarIdentSSA version, VarIdent ident, Variable variable,
                               VariablesSSA table);
std::optional<VarIdent> safeLookupSSAIdent(VarIdentSSA version, const VariablesSSA& table);
// A version without an entry is an internal error.
const VariableEntry& lookupSSAVariable(VarIdentSSA version, const VariablesSSA& table);
std::optional<VariableEntry> safeLookupSSAVariable(VarIdentSSA version, const VariablesSSA& table);

// "Variable {varName = ..., ...}" and "VLA {vlaAddress = ..., ...}",
// parenthesised as constructor arguments.
void showsPrec(std::string& out, int prec, const Variable& variable);
void showsPrec(std::string& out, int prec, const VLA& vla);

} // namespace vornale::translator::compiler::il

template <>
struct vornale::common::EnumInfo<vornale::translator::compiler::il::ClassifiedVariable> {
  static constexpr std::string_view typeName = "ClassifiedVariable";
  static constexpr std::array<std::string_view, 4> names = {"ClassStatic", "ClassRegister",
                                                            "ClassAuto", "ClassVLA"};
  static constexpr bool textForm = false;
};
