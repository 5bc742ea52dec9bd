/*
 * Picks the SDK include directory for an architecture and target, and checks dependency controls
 * for missing arguments. A target counts only under its own architecture: TargetC64 gives a
 * directory with Arch6502 but nullopt with ArchM68K, and the caller then adds none.
 */
#include "common/options/clang.hpp"

namespace vornale::common::options {

namespace clang_detail {

std::optional<std::string> sdkIncludeDirectory(translator::clang::Arch arch, Target target) {
  using translator::clang::Arch;
  const auto sdk = [](std::string_view name) {
    return "contrib/" + std::string(name) + "/include";
  };
  switch (arch) {
  case Arch::Arch65816:
    if (target == Target::TargetC256)
      return sdk("C256-SDK");
    if (target == Target::TargetF256)
      return sdk("F256-SDK");
    if (target == Target::TargetSNES)
      return sdk("SNES-SDK");
    return std::nullopt;
  case Arch::ArchM68K:
    if (target == Target::TargetA2560U)
      return sdk("A2560U-SDK");
    if (target == Target::TargetA2560K)
      return sdk("A2560K-SDK");
    if (target == Target::TargetTOS)
      return sdk("TOS");
    return std::nullopt;
  case Arch::Arch6502:
    if (target == Target::TargetCX16)
      return sdk("CX16-SDK");
    if (target == Target::TargetC64)
      return sdk("C64-SDK");
    if (target == Target::TargetMega65)
      return sdk("MEGA65-SDK");
    return std::nullopt;
  default: return std::nullopt;
  }
}

std::optional<std::string> missingDependencyArgument(const std::vector<std::string>& controls) {
  // A control is the text after -M, so "F" lacks its argument while "Fdeps.d" carries it. "D", "M"
  // and the empty string of a plain -M take none and pass.
  for (const std::string& control : controls)
    if (control.size() == 1 && std::string_view("FJQT").find(control[0]) != std::string_view::npos)
      return "missing argument after -M" + control;
  return std::nullopt;
}

} // namespace clang_detail

} // namespace vornale::common::options
