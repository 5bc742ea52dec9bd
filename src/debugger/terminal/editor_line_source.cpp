/*
 * Waits at the gate and feeds the line editor by turns until it yields a line, an end key or a
 * closed terminal.
 */
#include "debugger/terminal/editor_line_source.hpp"

#include <array>

namespace vornale::debugger::kernel::interaction::terminal {

using platform::line_editor::PromptedRead;

std::optional<std::string> EditorLineSource::readLine(std::string_view prompt) {
  if (closed_)
    return std::nullopt;
  PromptedRead read(editor_, std::string(prompt));
  const std::array<int, 2> waits = {PromptedRead::inputDescriptor(),
                                    PromptedRead::redrawDescriptor()};
  for (;;) {
    // Index 1 is the redraw descriptor, second in `waits`: repaint and wait again, without
    // feeding.
    if (gate_.awaitAnyReadable(waits) == 1) {
      read.redraw();
      continue;
    }
    switch (read.feed()) {
    // Leaves only the switch; the loop waits again.
    case PromptedRead::Progress::Editing: break;
    case PromptedRead::Progress::Entered: return read.line();
    case PromptedRead::Progress::Closed:
      gate_.endByHangUp();
      closed_ = true;
      return std::nullopt;
    case PromptedRead::Progress::EndKey: return std::nullopt;
    }
  }
}

} // namespace vornale::debugger::kernel::interaction::terminal
