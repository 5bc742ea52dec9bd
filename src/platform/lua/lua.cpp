#include "platform/lua/lua.hpp"

#include <lua.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vornale::platform::lua {

LuaException::LuaException(std::string message)
    : message_(std::move(message)), shown_("Lua exception: " + message_) {}

namespace {

// The registry name of the metatable that destroys a native function when
// Lua collects its holder.
constexpr const char* nativeFunctionMetatable = "vornale.NativeFunction";

int destroyNativeFunction(lua_State* state) {
  static_cast<NativeFunction*>(lua_touserdata(state, 1))->~NativeFunction();
  return 0;
}

// Runs the native function held in the first upvalue. Only our own
// exceptions are caught: the throw of a Lua error passes through unchanged.
// The Lua error is raised once the frame's C++ objects are gone, so that no
// destructor is skipped should the library ever be the C build, which
// unwinds with longjmp.
int callNativeFunction(lua_State* state) {
  {
    std::optional<std::string> failure;
    try {
      auto& function = *static_cast<NativeFunction*>(lua_touserdata(state, lua_upvalueindex(1)));
      return function(state);
    } catch (const LuaException& exception) {
      failure = exception.message();
    } catch (const std::exception& exception) {
      failure = exception.what();
    }
    lua_pushlstring(state, failure->data(), failure->size());
  }
  return lua_error(state);
}

// Lua calls this for an error outside every protected call, and would end
// the process should it return: it throws instead.
int raiseUnprotectedError(lua_State* state) {
  std::string message =
      toText(state, -1).value_or("unprotected Lua error with a value that is no text");
  lua_pop(state, 1);
  throw LuaException(std::move(message));
}

} // namespace

std::shared_ptr<lua_State> newState() {
  lua_State* state = luaL_newstate();
  if (state == nullptr)
    throw std::bad_alloc();
  lua_atpanic(state, raiseUnprotectedError);
  return std::shared_ptr<lua_State>(state, [](lua_State* closing) { lua_close(closing); });
}

void openLibraries(lua_State* state) { luaL_openlibs(state); }

int top(lua_State* state) { return lua_gettop(state); }
void pop(lua_State* state, int count) { lua_pop(state, count); }
int absoluteIndex(lua_State* state, int index) { return lua_absindex(state, index); }
bool checkStack(lua_State* state, int slots) { return lua_checkstack(state, slots) != 0; }

LuaType typeAt(lua_State* state, int index) {
  switch (lua_type(state, index)) {
  case LUA_TNIL: return LuaType::TypeNil;
  case LUA_TBOOLEAN: return LuaType::TypeBoolean;
  case LUA_TLIGHTUSERDATA: return LuaType::TypeLightUserdata;
  case LUA_TNUMBER: return LuaType::TypeNumber;
  case LUA_TSTRING: return LuaType::TypeString;
  case LUA_TTABLE: return LuaType::TypeTable;
  case LUA_TFUNCTION: return LuaType::TypeFunction;
  case LUA_TUSERDATA: return LuaType::TypeUserdata;
  case LUA_TTHREAD: return LuaType::TypeThread;
  default: return LuaType::TypeNone;
  }
}

void pushNil(lua_State* state) { lua_pushnil(state); }
void pushBoolean(lua_State* state, bool value) { lua_pushboolean(state, value ? 1 : 0); }
void pushInteger(lua_State* state, std::int64_t value) { lua_pushinteger(state, value); }
void pushNumber(lua_State* state, double value) { lua_pushnumber(state, value); }
void pushString(lua_State* state, std::string_view bytes) {
  lua_pushlstring(state, bytes.data(), bytes.size());
}
void pushValue(lua_State* state, int index) { lua_pushvalue(state, index); }

void pushFunction(lua_State* state, NativeFunction function) {
  void* holder = lua_newuserdata(state, sizeof(NativeFunction));
  new (holder) NativeFunction(std::move(function));
  if (luaL_newmetatable(state, nativeFunctionMetatable) != 0) {
    lua_pushcfunction(state, destroyNativeFunction);
    lua_setfield(state, -2, "__gc");
  }
  lua_setmetatable(state, -2);
  lua_pushcclosure(state, callNativeFunction, 1);
}

void createTable(lua_State* state, int arraySlots, int fieldSlots) {
  lua_createtable(state, arraySlots, fieldSlots);
}
void setField(lua_State* state, int index, const char* key) { lua_setfield(state, index, key); }
void setIndex(lua_State* state, int index, std::int64_t key) { lua_seti(state, index, key); }
void rawSetIndex(lua_State* state, int index, std::int64_t key) { lua_rawseti(state, index, key); }
LuaType rawGetIndex(lua_State* state, int index, std::int64_t key) {
  lua_rawgeti(state, index, key);
  return typeAt(state, -1);
}
void setTable(lua_State* state, int index) { lua_settable(state, index); }
LuaType getField(lua_State* state, int index, const char* key) {
  lua_getfield(state, index, key);
  return typeAt(state, -1);
}
namespace {

// t[k] with t and k its two arguments; one result.
int indexTable(lua_State* state) {
  lua_gettable(state, 1);
  return 1;
}

} // namespace

LuaType getFieldProtected(lua_State* state, int index, std::string_view key) {
  const int table = lua_absindex(state, index);
  lua_pushcfunction(state, indexTable);
  lua_pushvalue(state, table);
  lua_pushlstring(state, key.data(), key.size());
  if (lua_pcall(state, 2, 1, 0) != LUA_OK) {
    std::string message = displayText(state, -1);
    lua_pop(state, 1);
    throw LuaException(std::move(message));
  }
  return typeAt(state, -1);
}

void setGlobal(lua_State* state, const char* name) { lua_setglobal(state, name); }
LuaType getGlobal(lua_State* state, const char* name) {
  lua_getglobal(state, name);
  return typeAt(state, -1);
}

int reference(lua_State* state) { return luaL_ref(state, LUA_REGISTRYINDEX); }
void pushReference(lua_State* state, int reference) {
  lua_rawgeti(state, LUA_REGISTRYINDEX, reference);
}

bool isInteger(lua_State* state, int index) { return lua_isinteger(state, index) != 0; }
std::int64_t toInteger(lua_State* state, int index) { return lua_tointeger(state, index); }
double toFloat(lua_State* state, int index) { return lua_tonumber(state, index); }
std::optional<std::int64_t> toIntegerExact(lua_State* state, int index) {
  int converted = 0;
  const lua_Integer value = lua_tointegerx(state, index, &converted);
  if (converted == 0)
    return std::nullopt;
  return value;
}

std::string_view toStringBytes(lua_State* state, int index) {
  std::size_t length = 0;
  const char* bytes = lua_tolstring(state, index, &length);
  return {bytes, length};
}

std::optional<std::string> toText(lua_State* state, int index) {
  const int type = lua_type(state, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER)
    return std::nullopt;
  // lua_tolstring turns a number into a string where it stands: convert a
  // copy.
  lua_pushvalue(state, index);
  std::size_t length = 0;
  const char* bytes = lua_tolstring(state, -1, &length);
  std::string text(bytes, length);
  lua_pop(state, 1);
  return text;
}

bool toBoolean(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }

std::string typeName(lua_State* state, int index) {
  return lua_typename(state, lua_type(state, index));
}

std::string displayText(lua_State* state, int index) {
  std::size_t length = 0;
  const char* bytes = luaL_tolstring(state, index, &length);
  std::string text(bytes, length);
  lua_pop(state, 1);
  return text;
}

void call(lua_State* state, int arguments, int results) { lua_call(state, arguments, results); }
bool protectedCall(lua_State* state, int arguments, int results) {
  return lua_pcall(state, arguments, results, 0) == LUA_OK;
}
bool loadText(lua_State* state, std::string_view text, const char* chunkName) {
  return luaL_loadbufferx(state, text.data(), text.size(), chunkName, "t") == LUA_OK;
}

bool loadChunk(lua_State* state, std::string_view bytes, const char* chunkName) {
  return luaL_loadbufferx(state, bytes.data(), bytes.size(), chunkName, "bt") == LUA_OK;
}

namespace {

// The registry key of the check in force: its address is unique.
const char interruptCheckKey = 0;
// Instructions between two checks: often enough for a key press, rare
// enough to cost nothing.
constexpr int instructionsPerCheck = 10000;

void* checkInForce(lua_State* state) {
  lua_rawgetp(state, LUA_REGISTRYINDEX, &interruptCheckKey);
  void* check = lua_touserdata(state, -1);
  lua_pop(state, 1);
  return check;
}

void putCheckInForce(lua_State* state, void* check) {
  lua_pushlightuserdata(state, check);
  lua_rawsetp(state, LUA_REGISTRYINDEX, &interruptCheckKey);
}

// The count hook. As in `callNativeFunction`, the Lua error is raised once
// the frame's C++ objects are gone.
void runInterruptCheck(lua_State* state, lua_Debug*) {
  {
    const auto* check = static_cast<const InterruptCheck::Check*>(checkInForce(state));
    if (check == nullptr)
      return;
    std::optional<std::string> message;
    try {
      message = (*check)();
    } catch (const std::exception& failure) {
      message = failure.what();
    }
    if (!message)
      return;
    lua_pushlstring(state, message->data(), message->size());
  }
  lua_error(state);
}

} // namespace

InterruptCheck::InterruptCheck(lua_State* state, Check check)
    : state_(state), check_(std::move(check)), previous_(checkInForce(state)) {
  putCheckInForce(state_, &check_);
  lua_sethook(state_, runInterruptCheck, LUA_MASKCOUNT, instructionsPerCheck);
}

InterruptCheck::~InterruptCheck() {
  putCheckInForce(state_, previous_);
  if (previous_ == nullptr)
    lua_sethook(state_, nullptr, 0, 0);
}

std::optional<std::string> interruptInForce(lua_State* state) {
  const auto* check = static_cast<const InterruptCheck::Check*>(checkInForce(state));
  if (check == nullptr)
    return std::nullopt;
  return (*check)();
}

namespace {

// The status of `/bin/sh -c command` as `system` gives it, -1 with errno
// set when it could not be started. The dispositions are only read.
int runShellCommand(const char* command) {
  posix_spawnattr_t attributes;
  if (const int failure = posix_spawnattr_init(&attributes); failure != 0) {
    errno = failure;
    return -1;
  }
  // As `system`: the child starts with the caller's signal mask.
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  // As `system`: the child takes the two at their defaults unless this
  // process ignores them (started in the background, under nohup).
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGQUIT}) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
      sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string shell = "sh";
  std::string option = "-c";
  std::string text = command;
  char* const arguments[] = {shell.data(), option.data(), text.data(), nullptr};
  pid_t child = 0;
  const int failure = posix_spawn(&child, "/bin/sh", nullptr, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  if (failure != 0) {
    errno = failure;
    return -1;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  return status;
}

// `os.execute` as Lua 5.3 has it, over `runShellCommand`: without a
// command, whether a shell is there.
int executeCommand(lua_State* state) {
  const char* command = luaL_optstring(state, 1, nullptr);
  if (command == nullptr) {
    lua_pushboolean(state, runShellCommand("exit 0") == 0);
    return 1;
  }
  return luaL_execresult(state, runShellCommand(command));
}

} // namespace

void executeKeepingSignals(lua_State* state) {
  lua_getglobal(state, "os");
  lua_pushcfunction(state, executeCommand);
  lua_setfield(state, -2, "execute");
  lua_pop(state, 1);
}

namespace {

int callThenCheck(lua_State* state);

// The C function at `index` as one that asks the check in force as it
// returns, pushed; with `settles`, the settle function on top, popped, runs
// first.
void pushCheckedCall(lua_State* state, int index, bool settles) {
  const int function = lua_absindex(state, index);
  if (!settles)
    lua_pushnil(state);
  lua_pushvalue(state, function);
  lua_insert(state, -2);
  lua_pushcclosure(state, callThenCheck, 2);
}

// Calls the first upvalue with the arguments, then, its results left in
// place (a C function among them asking the check too, as the call does),
// runs the settle function (the second upvalue) when it has one and asks
// the check in force. As in `runInterruptCheck`, the Lua error is raised
// once the frame's C++ objects are gone.
int callThenCheck(lua_State* state) {
  const int arguments = lua_gettop(state);
  lua_pushvalue(state, lua_upvalueindex(1));
  lua_insert(state, 1);
  lua_call(state, arguments, LUA_MULTRET);
  const int results = lua_gettop(state);
  const bool settles = !lua_isnil(state, lua_upvalueindex(2));
  for (int index = 1; index <= results; ++index)
    if (lua_iscfunction(state, index) && lua_tocfunction(state, index) != callThenCheck) {
      if (settles)
        lua_pushvalue(state, lua_upvalueindex(2));
      pushCheckedCall(state, index, settles);
      lua_replace(state, index);
    }
  if (settles) {
    lua_pushvalue(state, lua_upvalueindex(2));
    lua_call(state, 0, 0);
  }
  {
    std::optional<std::string> message = interruptInForce(state);
    if (!message)
      return results;
    lua_pushlstring(state, message->data(), message->size());
  }
  return lua_error(state);
}

// The name of the key on the stack at `index`; empty for a key that is no
// string.
std::string_view keyName(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TSTRING)
    return {};
  std::size_t length = 0;
  const char* name = lua_tolstring(state, index, &length);
  return {name, length};
}

// Replaces each C function of the table on top but its metamethods (a
// file's metatable is its own method table, and the collector calls its
// "__gc") by one that asks the check as it returns; those `settling` name
// run the settle function, on the stack below the table, first.
void checkCallsOfTable(lua_State* state, std::initializer_list<std::string_view> settling) {
  const int table = lua_absindex(state, -1);
  lua_pushnil(state);
  while (lua_next(state, table) != 0) {
    const std::string_view name = keyName(state, -2);
    if (lua_iscfunction(state, -1) && lua_tocfunction(state, -1) != callThenCheck &&
        !name.starts_with("__")) {
      const bool settles = std::ranges::find(settling, name) != settling.end();
      if (settles)
        lua_pushvalue(state, table - 1);
      pushCheckedCall(state, -1 - (settles ? 1 : 0), settles);
      lua_pushvalue(state, -3);
      lua_insert(state, -2);
      // Changing the value of a key that the traversal holds is allowed.
      lua_rawset(state, table);
    }
    lua_pop(state, 1);
  }
}

} // namespace

void checkAsWaitingCallsReturn(lua_State* state, std::function<void()> settle) {
  pushFunction(state, [settle = std::move(settle)](lua_State*) {
    settle();
    return 0;
  });
  // The calls that may return because a SIGINT ended what they waited for
  // (a child process that the terminal's Ctrl-C reached) settle first.
  lua_getglobal(state, "io");
  checkCallsOfTable(state, {"read", "lines", "close"});
  lua_pop(state, 1);
  lua_getglobal(state, "os");
  checkCallsOfTable(state, {"execute"});
  lua_pop(state, 1);
  // The files' methods: the `__index` table of their metatable.
  luaL_getmetatable(state, LUA_FILEHANDLE);
  lua_getfield(state, -1, "__index");
  lua_insert(state, -2);
  lua_pop(state, 1);
  checkCallsOfTable(state, {"read", "lines", "close"});
  lua_pop(state, 2);
}

namespace {

using OutputWriter = std::function<void(std::string_view)>;

// The stream functions of the redirected output: the cookie is the writer.
ssize_t writeRedirected(void* cookie, const char* bytes, std::size_t size) {
  try {
    (*static_cast<OutputWriter*>(cookie))(std::string_view(bytes, size));
    return static_cast<ssize_t>(size);
  } catch (...) {
    return -1;
  }
}

int closeRedirected(void* cookie) {
  delete static_cast<OutputWriter*>(cookie);
  return 0;
}

// The io library's close of the redirected handle, also when Lua collects
// it.
int closeRedirectedHandle(lua_State* state) {
  auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(state, 1, LUA_FILEHANDLE));
  return luaL_fileresult(state, std::fclose(stream->f) == 0, nullptr);
}

} // namespace

void redirectStandardOutput(lua_State* state, std::function<void(std::string_view)> write) {
  auto writer = std::make_shared<const OutputWriter>(std::move(write));
  // Unbuffered: every piece goes to the writer at once, so that `print`,
  // which writes straight to the writer, keeps its place among them.
  FILE* file =
      fopencookie(new OutputWriter(*writer), "w",
                  cookie_io_functions_t{nullptr, writeRedirected, nullptr, closeRedirected});
  if (file == nullptr)
    throw std::bad_alloc();
  std::setvbuf(file, nullptr, _IONBF, 0);
  auto* stream = static_cast<luaL_Stream*>(lua_newuserdata(state, sizeof(luaL_Stream)));
  stream->f = file;
  stream->closef = closeRedirectedHandle;
  luaL_setmetatable(state, LUA_FILEHANDLE);
  // io.stdout, and the default output of io.write through io.output.
  lua_getglobal(state, "io");
  lua_pushvalue(state, -2);
  lua_setfield(state, -2, "stdout");
  lua_getfield(state, -1, "output");
  lua_pushvalue(state, -3);
  lua_call(state, 1, 0);
  lua_pop(state, 2);
  // print as the stand-alone interpreter's: each value as tostring makes
  // it, tabs between, a newline after.
  pushFunction(state, [writer](lua_State* s) {
    std::string line;
    const int count = lua_gettop(s);
    for (int index = 1; index <= count; ++index) {
      if (index > 1)
        line += '\t';
      line += displayText(s, index);
    }
    line += '\n';
    (*writer)(line);
    return 0;
  });
  lua_setglobal(state, "print");
}

} // namespace vornale::platform::lua
