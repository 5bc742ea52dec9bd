#pragma once
// A whole C translation unit as the back end receives it: the function
// definitions with their bodies, the declarations, the unit's variables and
// static initialisers, the size expressions of variable-length arrays, the
// records by tag, the enumeration constants, the source file names, the
// supplies of fresh identifiers and what the unit requires, sets by pragma,
// calls and uses.
//
// Generic over the container of the function definitions, the debug
// context D of the statement nodes, the variable identity V of trees and
// nodes, the library routine Lib, the register RR of variable locations and
// the register TReg of the trees. The record stores what it is given and
// checks nothing. Each field `_name` has the accessor pair `name()` and
// `name(v)` (field_accessor.hpp).

#include "common/loc.hpp"
#include "common/symbol.hpp"
#include "object/rt_attr.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/field_accessor.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/supply.hpp"
#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::translator::compiler::il {

// A body graph: statement nodes over trees of qualified types.
template <typename D, typename TReg, typename V> using CFGQT = GenCFG<Node<D, V, TreeQT<TReg, V>>>;

// A static initialiser: the variable's attributes, the position and the
// initialiser tree.
template <typename TReg, typename V>
using Initializer = std::tuple<std::vector<Attribute>, common::Pos<>, TreeQT<TReg, V>>;

template <template <typename...> class Container, typename D, typename V, typename Lib, typename RR,
          typename TReg>
struct Unit {
  using CompiledFunction = Function<CFGQT<D, TReg, V>, VariableTable, Lib, RR, TReg>;
  using Tree = TreeQT<TReg, V>;

  Container<CompiledFunction> _functions;
  std::vector<FunctionDecl> _extFunDecls;
  // Every declaration, by function name.
  std::map<std::string, FunctionDecl> _allFunDecls;
  Supply _freeLabels;
  VariableTable _variables;
  // The external variables the unit references.
  VarIdentSet _refExternals;
  Supply _freeVarIdents;
  Supply _freeRefIdents;
  Supply _blockIdents;
  std::map<VarIdent, Initializer<TReg, V>> _initializers;
  Supply _arraySizeIdents;
  // The size expression of each variable array length.
  std::map<ArraySizeExpr, Tree> _arraySizes;
  VarIdentSet _addressTaken;
  std::map<TagIdent, QualType> _tagRecords;
  std::map<TagIdent, std::vector<Field<QualType>>> _records;
  std::set<std::string> _sourceFiles;
  std::map<std::int64_t, EnumConst> _enumConstants;
  std::set<std::string> _usedFloatTypes;
  std::set<std::string> _amigaLibraries;
  std::set<common::Symbol> _requireNames;
  std::vector<RTAttr> _rtAttrPragmas;

  VORNALE_FIELD_ACCESSOR(Unit, functions, _functions)
  VORNALE_FIELD_ACCESSOR(Unit, extFunDecls, _extFunDecls)
  VORNALE_FIELD_ACCESSOR(Unit, allFunDecls, _allFunDecls)
  VORNALE_FIELD_ACCESSOR(Unit, freeLabels, _freeLabels)
  VORNALE_FIELD_ACCESSOR(Unit, variables, _variables)
  VORNALE_FIELD_ACCESSOR(Unit, refExternals, _refExternals)
  VORNALE_FIELD_ACCESSOR(Unit, freeVarIdents, _freeVarIdents)
  VORNALE_FIELD_ACCESSOR(Unit, freeRefIdents, _freeRefIdents)
  VORNALE_FIELD_ACCESSOR(Unit, blockIdents, _blockIdents)
  VORNALE_FIELD_ACCESSOR(Unit, initializers, _initializers)
  VORNALE_FIELD_ACCESSOR(Unit, arraySizeIdents, _arraySizeIdents)
  VORNALE_FIELD_ACCESSOR(Unit, arraySizes, _arraySizes)
  VORNALE_FIELD_ACCESSOR(Unit, addressTaken, _addressTaken)
  VORNALE_FIELD_ACCESSOR(Unit, tagRecords, _tagRecords)
  VORNALE_FIELD_ACCESSOR(Unit, records, _records)
  VORNALE_FIELD_ACCESSOR(Unit, sourceFiles, _sourceFiles)
  VORNALE_FIELD_ACCESSOR(Unit, enumConstants, _enumConstants)
  VORNALE_FIELD_ACCESSOR(Unit, usedFloatTypes, _usedFloatTypes)
  VORNALE_FIELD_ACCESSOR(Unit, amigaLibraries, _amigaLibraries)
  VORNALE_FIELD_ACCESSOR(Unit, requireNames, _requireNames)
  VORNALE_FIELD_ACCESSOR(Unit, rtAttrPragmas, _rtAttrPragmas)
};

} // namespace vornale::translator::compiler::il
