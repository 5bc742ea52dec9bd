/*
 * Builds the text of the exception once, in the constructor, and keeps it beside the alternative
 * in shared immutable state, so the pointer from what() stays valid while any copy of the
 * exception lives.
 */
#include "file/nut/nut_exception.hpp"

#include "common/overloaded.hpp"

namespace vornale::file::nut {

namespace {

std::string textOf(const NutException::Alternative& alternative) {
  return std::visit(
      common::overloaded{
          [](const CannotLoadPluginException&) -> std::string {
            return "Unsupported layout of plugin module, cannot be loaded";
          },
          [](const MemoryModuleNotAccepted&) -> std::string {
            return "Ordinary memory modules are not needed";
          },
          [](const ModuleChecksumError& e) { return "Module page checksum error: " + e.detail; },
          [](const MissingBank1&) -> std::string { return "Banked page 1 must exist"; },
          [](const CannotReadSavedState& e) -> std::string {
            std::string text = "Saved state exists but cannot be parsed";
            return e.detail.empty() ? text : text + ": " + e.detail;
          },
      },
      alternative);
}

} // namespace

NutException::NutException(Alternative alternative) {
  // Must come before the move below, which may leave the detail string of the alternative empty.
  std::string text = textOf(alternative);
  state_ = std::make_shared<const State>(State{std::move(alternative), std::move(text)});
}

void showsPrec(std::string& out, int, const NutException& e) { out += e.what(); }

} // namespace vornale::file::nut
