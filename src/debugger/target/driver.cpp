/*
 * Defaults the driver's special members out of line; a copied driver shares its rendezvous with
 * the source through the shared pointer.
 */
#include "debugger/target/driver.hpp"

namespace vornale::debugger::target {

Driver::Driver() noexcept = default;
Driver::Driver(const Driver& other) = default;
Driver::Driver(Driver&& other) noexcept = default;
Driver& Driver::operator=(const Driver& other) = default;
Driver& Driver::operator=(Driver&& other) noexcept = default;
Driver::~Driver() = default;

} // namespace vornale::debugger::target
