#include "debugger/lua/target_function.hpp"

#include "common/enum.hpp"
#include "common/show.hpp"
#include "debugger/lua/instance.hpp"

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using kernel::interaction::Token;
using kernel::interaction::interpreter::mi::emptyOptions;
using kernel::interaction::interpreter::mi::MIOptions;

namespace {

// "i" followed by decimal digits only: an inferior, whose number must fit
// in 64 bits.
kernel::InferiorContext inferiorNamed(std::string_view text) {
  if (text.starts_with('i'))
    if (const auto number = decimalDigits(text.substr(1)))
      return {InferiorId::of(signedInRange(*number))};
  throw LuaException("string, but not an inferior (i immediately followed by number)");
}

// Reads the value on top into the options if the field takes its type;
// false otherwise.
bool readField(lua_State* state, std::string_view field, LuaType type, MIOptions& options) {
  const bool number = type == LuaType::TypeNumber;
  if (field == "frame" && number)
    options.optFrameId = readSigned(state, -1);
  else if (field == "thread" && number)
    options.optThreadContext.emplace_back(
        kernel::ThreadIdContext{ThreadId::of(readSigned(state, -1))});
  else if (field == "threadGroup" && number)
    options.optThreadContext.emplace_back(
        kernel::ThreadGroupContext{ThreadGroupId::of(readSigned(state, -1))});
  else if (field == "threadGroup" && type == LuaType::TypeString)
    options.optThreadContext.emplace_back(inferiorNamed(pl::toStringBytes(state, -1)));
  else
    return false;
  return true;
}

} // namespace

std::pair<Token, MIOptions> tokenContext(lua_State* state) {
  MIOptions options = emptyOptions;
  for (const char* field : {"frame", "thread", "threadGroup"}) {
    const LuaType type = pl::getField(state, 1, field);
    const bool accepted = type == LuaType::TypeNil || readField(state, field, type, options);
    pl::pop(state, 1);
    if (!accepted)
      throw LuaException("unexpected type " + std::string(common::enumName(type)) +
                         " for field \"" + field + "\"");
  }
  Token token{std::nullopt, options.optThreadContext, std::nullopt, std::nullopt, std::nullopt};
  if (options.optFrameId)
    token.tokenFrame = FrameId::of(*options.optFrameId);
  return {std::move(token), std::move(options)};
}

namespace target_function_detail {

std::pair<Token, Signature> readCall(lua_State* state) {
  const int height = pl::top(state);
  if (height == 0 || pl::typeAt(state, 1) != LuaType::TypeTable)
    throw LuaException("expecting a table (i.e. db or context) as first argument");
  Token token = tokenContext(state).first;
  Signature signature;
  for (int position = 2; position <= height; ++position)
    signature.push_back(pl::typeAt(state, position));
  return {std::move(token), std::move(signature)};
}

} // namespace target_function_detail

void signatureMismatch(std::string_view name) {
  std::string message = "argument count or type mismatch calling ";
  common::showBytesLiteral(message, name);
  throw LuaException(std::move(message));
}

} // namespace vornale::debugger::lua
