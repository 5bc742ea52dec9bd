// Fuzz target of the register allocator. The bytes are the choices from
// which a well-formed function is drawn on two targets (one with register
// pairs, one that splits its wide values into parts): the size, classes,
// interferences and moves, fixed, scratch and register-variable values,
// spill-conflict records and the extra-node request. Each function is
// allocated and the outcome checked by the independent verifier; a failed
// colouring is checked again without the function's constraints, which
// must colour when a greedy simplification proves that it can. Any
// internal error on such an input, and any fault the verifier finds, is a
// finding.

#include "common/show.hpp"
#include "fuzz_check.hpp"
#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

namespace cg = vornale::translator::compiler::cg;
namespace at = cg::ra::allocate_test;

// Choices read from the bytes, one byte for fewer than 256 possibilities
// and two otherwise; once the bytes run out every choice is 0.
class ByteDraw {
public:
  ByteDraw(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t operator()(std::size_t n) {
    std::size_t value = next();
    if (n > 256)
      value = value << 8 | next();
    return value % n;
  }

private:
  std::size_t next() { return at_ < size_ ? data_[at_++] : 0; }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A finding: what went wrong and the function as a test case, then the
// end of the run.
template <typename K>
[[noreturn]] void fail(const std::string& what, const at::RandomFunction<K>& f) {
  std::cerr << what << "\nthe function:\n" << at::caseText(f);
  check(false);
  std::abort();
}

template <typename T> void allocateAndVerify(ByteDraw& draw) {
  const auto f = at::randomFunction<T>(std::ref(draw), {1, 60, 20});
  const auto input = at::inputOf<T>(f);
  std::optional<
      cg::ra::RegAllocOutcome<typename T::Key, typename T::Reg, cg::SpillInfo<typename T::Reg>>>
      outcome;
  try {
    outcome = cg::ra::registerAllocate(input);
  } catch (const std::exception& e) {
    fail(std::string("internal error: ") + e.what(), f);
  }
  const auto defs = T::classDefs();
  const cg::allocation_verifier::AllocationInput<typename T::Key, typename T::Reg> facts{
      defs, f.pseudoInfo, f.spillConflicts, at::extraNodeIdentity<T>(f), f.scratch};
  std::vector<std::string> faults = cg::allocation_verifier::verifyOutcome(facts, *outcome);
  if (std::holds_alternative<cg::ra::ColoringFailed<typename T::Key, typename T::Reg>>(*outcome)) {
    try {
      for (std::string& fault : at::colourableFunctionFaults<T>(f))
        faults.push_back(std::move(fault));
    } catch (const std::exception& e) {
      fail(std::string("internal error without the constraints: ") + e.what(), f);
    }
  }
  if (!faults.empty())
    fail(vornale::common::show(faults) + "\n" + vornale::common::show(*outcome), f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteDraw draw(data, size);
  if (draw(2) == 0)
    allocateAndVerify<cg::test_targets::PairTarget>(draw);
  else
    allocateAndVerify<cg::test_targets::SplitTarget>(draw);
  return 0;
}
