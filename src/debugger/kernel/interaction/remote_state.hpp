#pragma once
// The states of a connection to a target reached over the GDB remote serial
// protocol, as the front ends report them.

#include <string>
#include <variant>

namespace vornale::debugger::driver::gdb_server {

struct RemoteConnecting {};
// A line of the connection's log.
struct RemoteLog {
  std::string message;
};
struct RemoteOpened {
  std::string description;
};
// The debugger is synchronized with the target.
struct RemoteSynced {
  std::string description;
};

// The connection states in their fixed order.
struct RemoteState : std::variant<RemoteConnecting, RemoteLog, RemoteOpened, RemoteSynced> {
  using variant::variant;
};

// "connecting to target", the log line itself, "opened connection to target
// on 'd'" or "synchronized with target on 'd'"; never in parentheses.
void showsPrec(std::string& out, int prec, const RemoteState& state);

} // namespace vornale::debugger::driver::gdb_server
