/*
 * Raises the internal errors of the squeeze code and computes the change that a capped value
 * passes on. The pattern failures share one route: failsAt joins the module name and a position,
 * then hands both to patternFailure.
 */
#include "common/exception.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/failure.hpp"

#include <algorithm>
#include <string>

namespace vornale::translator::compiler::cg::ra::ra_detail {

const std::string_view location = "Translator/Compiler/CG/RegisterAllocator";

void failsAt(std::string_view position, std::string_view pattern) {
  std::string where(location);
  where += ':';
  where += position;
  patternFailure(where, pattern);
}

void noClassTree(const std::string& key) {
  common::internalError("classTreeRoot: no class tree holds " + key);
}

void emptyLabelInSqueeze() {
  common::internalError("computeNodeSqueeze: a class tree vertex has an empty label");
}

void pathMissing(std::string_view position) { failsAt(position, "Just path"); }

void neighborMissing(std::string_view position) { failsAt(position, "Just neighbor"); }

void emptyLabelOnPath() { failsAt("523:7-35", "key : _"); }

void alphaMissing() { failsAt("524:7-46", "Just alpha"); }

} // namespace vornale::translator::compiler::cg::ra::ra_detail

namespace vornale::translator::compiler::cg::ra {

// The change left after capping, not delta itself: old 1, delta 2 and cap 2 give min(3, 2) -
// min(1, 2) = 1. It is 0 while both values stay at or above the cap.
std::int64_t cappedChange(std::int64_t old, std::int64_t delta, std::int64_t cap) {
  return std::min(old + delta, cap) - std::min(old, cap);
}

} // namespace vornale::translator::compiler::cg::ra
