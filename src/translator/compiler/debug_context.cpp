/*
 * Gives version numbers their arithmetic by way of unsigned integers, so that overflow wraps
 * instead of being undefined, and holds the context functions that need no template.
 */
#include "translator/compiler/debug_context.hpp"

#include "common/exception.hpp"
#include "file/dwarf/cfi_write.hpp"

#include <cstdint>

namespace vornale::translator::compiler {

// toCFIContext hands the writer a bare number, so both sides must agree on which one means unset.
static_assert(undefinedIncarnation.number == file::dwarf::undefinedIncarnation,
              "the unset version is the call-frame writer's");

namespace {

// Two's-complement arithmetic, as the 64-bit integer wraps.
Incarnation wrapped(std::uint64_t n) { return Incarnation{static_cast<std::int64_t>(n)}; }
std::uint64_t bits(Incarnation i) { return static_cast<std::uint64_t>(i.number); }

} // namespace

Incarnation operator+(Incarnation a, Incarnation b) { return wrapped(bits(a) + bits(b)); }
Incarnation operator-(Incarnation a, Incarnation b) { return wrapped(bits(a) - bits(b)); }
Incarnation operator*(Incarnation a, Incarnation b) { return wrapped(bits(a) * bits(b)); }
Incarnation operator-(Incarnation a) { return wrapped(-bits(a)); }
// For the least 64-bit value the negation wraps to the value itself, so this result can be
// negative.
Incarnation abs(Incarnation a) { return a.number < 0 ? -a : a; }
Incarnation signum(Incarnation a) { return Incarnation{(a.number > 0) - (a.number < 0)}; }

void showsPrec(std::string& out, int prec, const Incarnation& i) {
  common::showConstructor(out, prec, "Incarnation", i.number);
}

namespace debug_context_detail {

void nothingToMerge() { common::internalError("mergeDebugContexts: no context to merge"); }

} // namespace debug_context_detail

} // namespace vornale::translator::compiler
