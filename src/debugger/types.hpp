#pragma once
// The numbers by which the debugger names what it debugs: thread groups,
// threads, cores, processes, inferiors and stack frames. Each wraps one
// signed 64-bit integer, so that a thread number cannot stand where a frame
// number is expected. Header-only: the target driver, the kernel and the
// front ends all carry them.

#include <compare>
#include <cstdint>
#include <string>

namespace vornale::debugger {

struct ThreadGroupId {
  std::int64_t unThreadGroupId = 0;
  friend constexpr auto operator<=>(const ThreadGroupId&, const ThreadGroupId&) = default;
};

struct ThreadId {
  std::int64_t unThreadId = 0;
  friend constexpr auto operator<=>(const ThreadId&, const ThreadId&) = default;
};

struct CoreId {
  std::int64_t unCoreId = 0;
  friend constexpr auto operator<=>(const CoreId&, const CoreId&) = default;
};

struct ProcessId {
  std::int64_t unProcessId = 0;
  friend constexpr auto operator<=>(const ProcessId&, const ProcessId&) = default;
};

struct InferiorId {
  std::int64_t unInferiorId = 0;
  friend constexpr auto operator<=>(const InferiorId&, const InferiorId&) = default;
};

struct FrameId {
  std::int64_t unFrameId = 0;
  friend constexpr auto operator<=>(const FrameId&, const FrameId&) = default;
};

// The number of the first thread the debugger creates.
inline constexpr ThreadId firstThread{1};

// Texts: the number in decimal, never in parentheses; an inferior's number
// follows the letter "i".
inline void showsPrec(std::string& out, int, ThreadGroupId v) {
  out += std::to_string(v.unThreadGroupId);
}
inline void showsPrec(std::string& out, int, ThreadId v) { out += std::to_string(v.unThreadId); }
inline void showsPrec(std::string& out, int, CoreId v) { out += std::to_string(v.unCoreId); }
inline void showsPrec(std::string& out, int, ProcessId v) { out += std::to_string(v.unProcessId); }
inline void showsPrec(std::string& out, int, FrameId v) { out += std::to_string(v.unFrameId); }
inline void showsPrec(std::string& out, int, InferiorId v) {
  out += 'i';
  out += std::to_string(v.unInferiorId);
}

} // namespace vornale::debugger
