/*
 * Appends a remote connection state's display text by visiting its variant; with one handler per
 * alternative and no catch-all, a state added to the variant needs a handler here before this
 * compiles.
 */
#include "debugger/kernel/interaction/remote_state.hpp"

#include "common/overloaded.hpp"

namespace vornale::debugger::driver::gdb_server {

void showsPrec(std::string& out, int, const RemoteState& state) {
  std::visit(common::overloaded{
                 [&](const RemoteConnecting&) { out += "connecting to target"; },
                 [&](const RemoteLog& log) { out += log.message; },
                 [&](const RemoteOpened& opened) {
                   out += "opened connection to target on '" + opened.description + "'";
                 },
                 [&](const RemoteSynced& synced) {
                   out += "synchronized with target on '" + synced.description + "'";
                 },
             },
             state);
}

} // namespace vornale::debugger::driver::gdb_server
