// Fuzz target of the register allocator. The bytes are the choices from
// which a well-formed function is drawn on two targets (one with register
// pairs, one that splits its wide values into parts): the size, classes,
// interferences and moves, fixed, scratch and register-variable values,
// spill-conflict records and the extra-node request. Each function is
// allocated and the outcome checked by the independent verifier. Any
// internal error on such an input, and any fault the verifier finds, is a
// finding.

#include "fuzz_check.hpp"
#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_allocate_test_support.hpp"
#include "translator/compiler/cg/test_targets.hpp"

#include <cstddef>
#include <cstdint>
#include <variant>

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

template <typename T> void allocateAndVerify(ByteDraw& draw) {
  const auto f = at::randomFunction<T>(std::ref(draw), {1, 60, 20});
  const auto input = at::inputOf<T>(f);
  const auto outcome = cg::ra::registerAllocate(input);
  const auto defs = T::classDefs();
  const cg::allocation_verifier::AllocationInput<typename T::Key, typename T::Reg> facts{
      defs, f.pseudoInfo, f.spillConflicts, at::extraNodeIdentity<T>(f)};
  check(cg::allocation_verifier::verifyOutcome(facts, outcome).empty());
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
