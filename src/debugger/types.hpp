#pragma once
// The numbers by which the debugger names what it debugs: thread groups,
// threads, cores, processes, inferiors and stack frames. Each wraps one
// signed 64-bit integer and behaves as it, but identifiers of different
// kinds are different types, so that a thread number cannot stand where a
// frame number is expected. Header-only: the target driver, the kernel and
// the front ends all carry them.

#include "common/enum.hpp"
#include "common/integer_steps.hpp"

#include <compare>
#include <cstdint>
#include <limits>
#include <ranges>
#include <string>
#include <string_view>

namespace vornale::debugger {

// Each kind's field, named as the kind's reader, and the text its number
// follows in the text form.
namespace identifier_kind {

struct ThreadGroup {
  std::int64_t unThreadGroupId = 0;
  static constexpr auto number = &ThreadGroup::unThreadGroupId;
  static constexpr std::string_view textPrefix = "";
};
struct Thread {
  std::int64_t unThreadId = 0;
  static constexpr auto number = &Thread::unThreadId;
  static constexpr std::string_view textPrefix = "";
};
struct Core {
  std::int64_t unCoreId = 0;
  static constexpr auto number = &Core::unCoreId;
  static constexpr std::string_view textPrefix = "";
};
struct Process {
  std::int64_t unProcessId = 0;
  static constexpr auto number = &Process::unProcessId;
  static constexpr std::string_view textPrefix = "";
};
struct Inferior {
  std::int64_t unInferiorId = 0;
  static constexpr auto number = &Inferior::unInferiorId;
  static constexpr std::string_view textPrefix = "i";
};
struct Frame {
  std::int64_t unFrameId = 0;
  static constexpr auto number = &Frame::unFrameId;
  static constexpr std::string_view textPrefix = "";
};

} // namespace identifier_kind

// An identifier of one kind: built from its number as `ThreadId{7}`, read
// through the kind's field (`id.unThreadId`). Equality and order are those
// of the numbers; the successor and predecessor wrap around in two's
// complement.
template <typename Tag> struct Identifier : Tag {
  constexpr std::int64_t value() const { return this->*Tag::number; }

  static constexpr Identifier of(std::int64_t n) {
    Identifier id;
    id.*Tag::number = n;
    return id;
  }

  friend constexpr bool operator==(const Identifier& a, const Identifier& b) {
    return a.value() == b.value();
  }
  friend constexpr std::strong_ordering operator<=>(const Identifier& a, const Identifier& b) {
    return a.value() <=> b.value();
  }

  friend constexpr Identifier succ(const Identifier& id) {
    return of(static_cast<std::int64_t>(static_cast<std::uint64_t>(id.value()) + 1));
  }
  friend constexpr Identifier pred(const Identifier& id) {
    return of(static_cast<std::int64_t>(static_cast<std::uint64_t>(id.value()) - 1));
  }

  // The ranges of integers: [a ..], [a .. b], [a, a2 ..] and [a, a2 .. b],
  // stepping by a2 - a (which is not zero) up or down to the limit.
  friend auto enumFrom(const Identifier& a) { return steps(a.value(), 1, maxNumber); }
  friend auto enumFromTo(const Identifier& a, const Identifier& b) {
    return steps(a.value(), 1, b.value());
  }
  friend auto enumFromThen(const Identifier& a, const Identifier& a2) {
    const std::int64_t step = stepBetween(a, a2, "enumFromThen");
    return steps(a.value(), step, step > 0 ? maxNumber : minNumber);
  }
  friend auto enumFromThenTo(const Identifier& a, const Identifier& a2, const Identifier& b) {
    return steps(a.value(), stepBetween(a, a2, "enumFromThenTo"), b.value());
  }

  // The number in decimal after the kind's prefix, never in parentheses.
  friend void showsPrec(std::string& out, int, const Identifier& id) {
    out += Tag::textPrefix;
    out += std::to_string(id.value());
  }

private:
  static constexpr std::int64_t maxNumber = std::numeric_limits<std::int64_t>::max();
  static constexpr std::int64_t minNumber = std::numeric_limits<std::int64_t>::min();

  static std::int64_t stepBetween(const Identifier& a, const Identifier& a2,
                                  std::string_view operation) {
    const auto step = static_cast<std::int64_t>(static_cast<std::uint64_t>(a2.value()) -
                                                static_cast<std::uint64_t>(a.value()));
    if (step == 0)
      common::enum_detail::zeroStep(operation, "Identifier");
    return step;
  }
  static auto steps(std::int64_t from, std::int64_t step, std::int64_t to) {
    return common::integerSteps(from, step, to) | std::views::transform(of);
  }
};

using ThreadGroupId = Identifier<identifier_kind::ThreadGroup>;
using ThreadId = Identifier<identifier_kind::Thread>;
using CoreId = Identifier<identifier_kind::Core>;
using ProcessId = Identifier<identifier_kind::Process>;
using InferiorId = Identifier<identifier_kind::Inferior>;
using FrameId = Identifier<identifier_kind::Frame>;

// The number of the first thread the debugger creates.
inline constexpr ThreadId firstThread{1};

} // namespace vornale::debugger
