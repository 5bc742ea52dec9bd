/*
 * Ends the allocation with an internal error when a colour holds no register or a split class has
 * no table entry; neither function returns.
 */
#include "translator/compiler/cg/register_allocator_finish.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/failure.hpp"

#include <string>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

void notOneRegister() { nonExhaustive(std::string(location) + ":1450:17-45", "function unColor"); }

void splitClassMissing() { failsAt("1446:17-75", "Just SplitRegClass {..}"); }

} // namespace ra_detail

} // namespace vornale::translator::compiler::cg::ra
