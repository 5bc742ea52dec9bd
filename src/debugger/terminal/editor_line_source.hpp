#pragma once
// The console's lines at a terminal: read with the line editor behind the
// prompt (editing, history, completion), each wait a wait of the main
// thread, which a Ctrl-C or an exit request ends.

#include "debugger/terminal/line_source.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "platform/line_editor/line_editor.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vornale::debugger::kernel::interaction::terminal {

// Ctrl-D on an empty line is an end of input that the user may type more
// after. A terminal that hangs up ends the session as its SIGHUP does
// (`MainThreadGate::endByHangUp`); where SIGHUP is ignored the source is no
// terminal any more: its end of input is final, and no read waits again.
class EditorLineSource final : public LineSource {
public:
  EditorLineSource(platform::line_editor::Session& editor, MainThreadGate& gate)
      : editor_(editor), gate_(gate) {}

  std::optional<std::string> readLine(std::string_view prompt) override;
  bool isTerminal() const override { return !closed_; }
  LineHistory history() const override { return editor_.history(); }
  void setHistory(LineHistory history) override { editor_.setHistory(history); }

private:
  platform::line_editor::Session& editor_;
  MainThreadGate& gate_;
  bool closed_ = false;
};

} // namespace vornale::debugger::kernel::interaction::terminal
