#pragma once
// The Lua form of machine-interface output: every MI line, record or stream
// text, becomes one Lua table, and the answer to a command the value that a
// `db` function returns. Each push leaves exactly one new value on top of
// the stack (or raises a Lua error); nothing survives a call.
//
// Result names become camel-cased keys; value lists become sequences from
// 1, and so do result lists, each entry a table of its one result; arrays
// of a value count from 0; integers, doubles and flags become Lua
// integers, floats and booleans; single-precision numbers become their
// shortest text, so that no digit is made up; addresses become address
// tables, or plain integers where the value adjuster turns a bankless
// address into its number.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/mi/output.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::lua {

// Decides how a value reaches Lua; the same adjuster reaches every nested
// value of one conversion.
using ValueAdjuster = std::function<expression::NutValue(const expression::NutValue&)>;

// The name with every "-" that has a character after it dropped and that
// character upper-cased: "thread-group-started" -> "threadGroupStarted",
// "a--b" -> "a-b"; a final "-" stays.
std::string camelCaseKey(std::string_view name);

// A record as {type = "result"|"async"|"notify", class = ..., value = its
// results}; a stream line as {stream = "console"|"log"|"target", text = ...}.
// Bankless addresses stay address tables.
void miTable(lua_State* state, const kernel::interaction::interpreter::mi::MiOutput& output);

// The table of a record's results, with bankless addresses as integers. An
// error record whose results are exactly one text leaf raises that text
// (under whatever name). A stream line gives its `miTable` table.
void miTableValue(lua_State* state, const kernel::interaction::interpreter::mi::MiOutput& output);

// One field per result under its camel-cased name; of equal keys the last
// result wins.
void valueTable(lua_State* state, const ValueAdjuster& adjust,
                const std::vector<kernel::interaction::interpreter::mi::MiResult>& results);

void pushMiValue(lua_State* state, const ValueAdjuster& adjust,
                 const kernel::interaction::interpreter::mi::MiValue& value);
void pushMiLeaf(lua_State* state, const ValueAdjuster& adjust,
                const kernel::interaction::interpreter::mi::MiLeafValue& leaf);

// A member or element of an aggregate: a scalar as {value, type}, a
// compound as {[":type"] = its type text, its members or elements}.
void pushRecord(lua_State* state, const ValueAdjuster& adjust,
                const expression::ShownValue<translator::target::nut::Reg>& member,
                const AddressFormatter& formatter);

// An integer, a double, or an address (adjusted: an integer, or an address
// table with "type"); a float as its text. A record value has no scalar
// form: it gives `recordText`, the text it is shown with.
void pushScalarValue(lua_State* state, const ValueAdjuster& adjust,
                     const AddressFormatter& formatter, const expression::NutValue& value,
                     std::string_view recordText);

} // namespace vornale::debugger::lua
