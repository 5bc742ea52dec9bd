#include "debugger/lua/mi_table.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_query.hpp"
#include "translator/compiler/type_show.hpp"

#include <string>
#include <utility>
#include <variant>

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using namespace kernel::interaction::interpreter::mi;
using expression::DQT;
using expression::NutShownCompound;
using expression::NutShownScalar;
using expression::NutShownValue;
using expression::NutValue;
using kernel::interaction::Stream;
using Reg = translator::target::nut::Reg;

namespace {

std::string_view recordTypeName(RecordType type) {
  switch (type) {
  case RecordType::ResultRecord: return "result";
  case RecordType::AsyncRecord: return "async";
  case RecordType::NotifyRecord: return "notify";
  }
  return "result";
}

// The MI class texts, camel-cased: "thread-group-added" gives
// "threadGroupAdded" like the others.
std::string recordClassName(MiRecordClass recordClass) { return camelCaseKey(show(recordClass)); }

std::string_view streamName(Stream stream) {
  switch (stream) {
  case Stream::ConsoleStream: return "console";
  case Stream::LogStream: return "log";
  case Stream::TargetOutput: return "target";
  }
  return "console";
}

std::string cTypeText(const DQT& type) { return common::show(type); }

// A new empty table on top, with room checked first: nesting has no bound.
void newLuaTable(lua_State* state) {
  if (!pl::checkStack(state, 4))
    throw LuaException("out of Lua stack");
  pl::createTable(state, 0, 0);
}

// t[key] := the value on top; t is the table below it.
void storeKey(lua_State* state, const std::string& key) { pl::setField(state, -2, key.c_str()); }

void storeResult(lua_State* state, const ValueAdjuster& adjust, const MiResult& result) {
  pushMiValue(state, adjust, result.value);
  storeKey(state, camelCaseKey(result.name));
}

// Stores the results into the table on top.
void storeResults(lua_State* state, const ValueAdjuster& adjust,
                  const std::vector<MiResult>& results) {
  for (const MiResult& result : results)
    storeResult(state, adjust, result);
}

// The entries of a result list share their name (stack=[frame=...,
// frame=...]): a sequence from 1 of one-field tables keeps every one.
void pushResultList(lua_State* state, const ValueAdjuster& adjust, const MiResultList& list) {
  newLuaTable(state);
  std::int64_t key = 1;
  for (const MiResult& entry : list.results) {
    newLuaTable(state);
    storeResult(state, adjust, entry);
    pl::rawSetIndex(state, -2, key++);
  }
}

void pushAddressLeaf(lua_State* state, const ValueAdjuster& adjust,
                     const AddressFormatter& formatter, const expression::AddressValue<DQT>& value,
                     const DQT* type) {
  const NutValue adjusted = adjust(NutValue{value});
  if (const auto* integral = std::get_if<expression::IntegralValue<Reg, DQT>>(&adjusted))
    pl::pushInteger(state, integral->integer);
  else
    pushFullAddress(state, value.address, formatter, type);
}

std::string shownScalarText(const NutShownScalar& scalar) {
  return scalar.shownText ? scalar.shownText(common::options::Interpreter::MI) : std::string();
}

// {value, type} of a scalar; one without a value gives its text.
void pushScalarTable(lua_State* state, const ValueAdjuster& adjust,
                     const AddressFormatter& formatter, const NutShownScalar& scalar) {
  newLuaTable(state);
  if (scalar.shownValue) {
    pushScalarValue(state, adjust, formatter, *scalar.shownValue, shownScalarText(scalar));
    storeKey(state, "value");
    pl::pushString(state, cTypeText(expression::valueType(*scalar.shownValue)));
  } else {
    pl::pushString(state, shownScalarText(scalar));
    storeKey(state, "value");
    pl::pushString(state, cTypeText(scalar.shownType));
  }
  storeKey(state, "type");
}

// The compound's elements at 0, 1, 2, ... when its type is an array, else
// its members by name or ":unnamed" and their position, into the table on
// top.
void storeMembers(lua_State* state, const ValueAdjuster& adjust, const AddressFormatter& formatter,
                  const NutShownCompound& compound) {
  const bool array = translator::compiler::arrayType(translator::compiler::desugar(
      static_cast<const translator::compiler::XQualType<expression::TypeAnnotation>&>(
          compound.shownType)));
  std::int64_t position = 0;
  for (const NutShownValue& member : compound.shownChildren) {
    if (array) {
      pl::pushInteger(state, position);
      pushRecord(state, adjust, member, formatter);
      pl::setTable(state, -3);
    } else {
      const auto& name = std::visit([](const auto& node) { return node.shownName; },
                                    static_cast<const expression::ShownValueNode<Reg>&>(member));
      pushRecord(state, adjust, member, formatter);
      storeKey(state, name ? *name : ":unnamed" + std::to_string(position));
    }
    ++position;
  }
}

void pushShownLeaf(lua_State* state, const ValueAdjuster& adjust, const MiLeafShownValue& leaf) {
  const NutValue& value = leaf.value->value;
  if (!std::holds_alternative<expression::RecordValue<DQT>>(value)) {
    pushScalarValue(state, adjust, leaf.addressFormatter, value, leaf.displayText);
    return;
  }
  std::visit(common::overloaded{[&](const NutShownCompound& compound) {
                                  newLuaTable(state);
                                  storeMembers(state, adjust, leaf.addressFormatter, compound);
                                },
                                [&](const NutShownScalar& scalar) {
                                  pushScalarTable(state, adjust, leaf.addressFormatter, scalar);
                                }},
             static_cast<const expression::ShownValueNode<Reg>&>(leaf.value->shown));
}

} // namespace

std::string camelCaseKey(std::string_view name) {
  const std::u32string characters = common::decodeUtf8(name);
  std::u32string key;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] == U'-' && i + 1 < characters.size())
      key += common::toUpperCase(characters[++i]);
    else
      key += characters[i];
  }
  return common::encodeUtf8(key);
}

void miTable(lua_State* state, const MiOutput& output) {
  newLuaTable(state);
  if (const auto* stream = std::get_if<MiOutputStream>(&output)) {
    pl::pushString(state, streamName(stream->stream));
    storeKey(state, "stream");
    pl::pushString(state, stream->text);
    storeKey(state, "text");
    return;
  }
  const auto& record = std::get<MiRecord>(output);
  pl::pushString(state, recordTypeName(record.recordType));
  storeKey(state, "type");
  pl::pushString(state, recordClassName(record.recordClass));
  storeKey(state, "class");
  valueTable(
      state, [](const NutValue& value) { return value; }, record.results);
  storeKey(state, "value");
}

void miTableValue(lua_State* state, const MiOutput& output) {
  const auto* record = std::get_if<MiRecord>(&output);
  if (!record) {
    miTable(state, output);
    return;
  }
  if (record->recordClass == MiRecordClass::ResultClassError && record->results.size() == 1) {
    if (const auto* leaf = std::get_if<MiLeaf>(&record->results.front().value.value))
      if (const auto* text = std::get_if<MiLeafString>(&leaf->leaf))
        throw LuaException(text->text);
  }
  valueTable(state, expression::avoidAddressValue<Reg, DQT>, record->results);
}

void valueTable(lua_State* state, const ValueAdjuster& adjust,
                const std::vector<MiResult>& results) {
  newLuaTable(state);
  storeResults(state, adjust, results);
}

void pushMiValue(lua_State* state, const ValueAdjuster& adjust, const MiValue& value) {
  std::visit(
      common::overloaded{[&](const MiLeaf& leaf) { pushMiLeaf(state, adjust, leaf.leaf); },
                         [&](const MiTuple& tuple) { valueTable(state, adjust, tuple.results); },
                         [&](const MiResultList& list) { pushResultList(state, adjust, list); },
                         [&](const MiValueList& list) {
                           newLuaTable(state);
                           std::int64_t key = 1;
                           for (const MiValue& element : list.values) {
                             pushMiValue(state, adjust, element);
                             pl::rawSetIndex(state, -2, key++);
                           }
                         }},
      value.value);
}

void pushMiLeaf(lua_State* state, const ValueAdjuster& adjust, const MiLeafValue& leaf) {
  std::visit(common::overloaded{
                 [&](const MiLeafString& text) { pl::pushString(state, text.text); },
                 [&](const MiLeafBool& flag) { pl::pushBoolean(state, flag.flag); },
                 [&](const MiLeafInteger& integer) { pl::pushInteger(state, integer.integer); },
                 [&](const MiLeafIntegerList& list) {
                   newLuaTable(state);
                   std::int64_t key = 1;
                   for (const std::int64_t integer : list.integers) {
                     pl::pushInteger(state, integer);
                     pl::rawSetIndex(state, -2, key++);
                   }
                 },
                 [&](const MiLeafFullAddress& address) {
                   pushAddressLeaf(state, adjust, address.formatter,
                                   {expression::voidPointer<DQT>(), address.address}, nullptr);
                 },
                 [&](const MiLeafShownValue& shown) { pushShownLeaf(state, adjust, shown); }},
             leaf);
}

void pushRecord(lua_State* state, const ValueAdjuster& adjust, const NutShownValue& member,
                const AddressFormatter& formatter) {
  std::visit(common::overloaded{[&](const NutShownScalar& scalar) {
                                  pushScalarTable(state, adjust, formatter, scalar);
                                },
                                [&](const NutShownCompound& compound) {
                                  newLuaTable(state);
                                  pl::pushString(state, cTypeText(compound.shownType));
                                  storeKey(state, ":type");
                                  storeMembers(state, adjust, formatter, compound);
                                }},
             static_cast<const expression::ShownValueNode<Reg>&>(member));
}

void pushScalarValue(lua_State* state, const ValueAdjuster& adjust,
                     const AddressFormatter& formatter, const NutValue& value,
                     std::string_view recordText) {
  std::visit(
      common::overloaded{
          [&](const expression::IntegralValue<Reg, DQT>& integral) {
            pl::pushInteger(state, integral.integer);
          },
          [&](const expression::FloatValue<DQT>& single) {
            pl::pushString(state, expression::floatText(single.number));
          },
          [&](const expression::DoubleValue<DQT>& dbl) { pl::pushNumber(state, dbl.number); },
          [&](const expression::AddressValue<DQT>& address) {
            pushAddressLeaf(state, adjust, formatter, address, &address.type);
          },
          [&](const expression::RecordValue<DQT>&) { pl::pushString(state, recordText); }},
      value);
}

} // namespace vornale::debugger::lua
