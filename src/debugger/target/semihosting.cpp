/*
 * Stores a program's semihosting handler in the rendezvous as part of the caller's transaction,
 * replacing what the slot held.
 */
#include "debugger/target/semihosting.hpp"

#include "debugger/target/rendezvous.hpp"

#include <utility>

namespace vornale::debugger::target {

void setVisitSemiHostingBreakpoint(Transaction& tx, const Driver& driver,
                                   std::shared_ptr<const SemiHosting> handler) {
  driver.rendezvous->mVisitSemiHostingBreakpoint.write(tx, std::move(handler));
}

} // namespace vornale::debugger::target
