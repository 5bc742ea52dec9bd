#pragma once
// The calculator front end: the one connected front end and its display
// updates, and the key events it sends, turned from its millisecond clock
// into the CPU's cycle count and put on the keyboard's queue.
//
// The UI record and the CPU state each live in their own `LockedCell`;
// every operation here holds at most one of the two at a time.

#include "debugger/cpu/cpu.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/target/run_state.hpp"
#include "simulator/key.hpp"
#include "simulator/lcd.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace vornale::debugger::target::nut {

// Raised by a link whose peer is gone, or that could not take a message
// within `frontEndPushLimit`.
struct FrontEndGone : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How long a push may wait for a front end that does not read: a stalled
// front end must not hold up key events and new connections for longer.
inline constexpr std::chrono::seconds frontEndPushLimit{5};

// One connected front end, as the web server gives it.
class FrontEndLink {
public:
  virtual ~FrontEndLink() = default;
  // Sends one text message; raises `FrontEndGone` when the peer is gone or
  // does not take the message within `frontEndPushLimit`.
  virtual void push(const std::string& message) = 0;
  // Closes the connection with a WebSocket close code and reason.
  virtual void close(std::uint16_t code, const std::string& reason) = 0;
  // Tells this link from every other link of the process.
  virtual std::uint64_t identity() const = 0;
};

struct UI {
  // The front end's timestamp (milliseconds) of the last key event.
  std::uint64_t _lastKeyTime = 0;
  // The CPU cycle count given to that event.
  std::uint64_t _lastKeyCycle = 0;
  // Whether a key event has tied the front end's clock to the CPU's: the
  // two above hold its time and cycle then, 0 and 0 included.
  bool _keyClockTied = false;
  simulator::LCD _lcdSnapshot;
  // The connected front end; null while none is.
  std::shared_ptr<FrontEndLink> _connection;
};

inline const simulator::LCD& lcdSnapshot(const UI& ui) { return ui._lcdSnapshot; }
inline UI lcdSnapshot(UI ui, simulator::LCD lcd) {
  ui._lcdSnapshot = lcd;
  return ui;
}

using UICell = LockedCell<UI>;
using CPUStateCell = LockedCell<NutState>;
using Notify = std::function<void(const kernel::interaction::Notification&)>;
// The run state of the core's current thread, when it has one.
using RunStateQuery = std::function<std::optional<RunState>()>;
// Sends `Wake` to the core's executor.
using WakeAction = std::function<void()>;

// 6786 CPU cycles take 1000 ms.
inline constexpr std::uint64_t cyclesPerSecond = 6786;

inline constexpr std::uint16_t closeSwitchingCode = 1000;
inline constexpr const char* closeSwitchingReason = "closed, switching to another front end";
inline constexpr const char* reconnectText =
    "Another user interface connects, disconnecting previous";

UI newUI(simulator::LCD lcd);

// The end of the connection of one link: closed by its peer, broken, or
// failed in a send.
struct ConnectionEnded {
  std::uint64_t link = 0;
};

// Makes `link` the connected front end and pushes it the present display.
// A front end it replaces is closed with 1000 "closed, switching to
// another front end", the interpreters get `Reconnect`, and the key queue
// is emptied.
void addConnection(const Notify& notify, UICell& uiCell, CPUStateCell& cpuCell,
                   std::shared_ptr<FrontEndLink> link);

// Drops the connected front end, if it is the link that ended: it is
// closed and the key queue emptied, but no one connected, so the
// interpreters hear nothing. The end of a link that was replaced already
// changes nothing.
void addConnection(const Notify& notify, UICell& uiCell, CPUStateCell& cpuCell,
                   ConnectionEnded ended);

// The "lcd-update" notification of a display state, as JSON text.
std::string lcdUpdateMessage(const simulator::LCD& lcd);

// The updater thread and the function that hands it display states. The
// function never blocks; the thread sends the newest state handed to it to
// the connected front end, skipping one equal to the last it sent there.
// Destroying the updater stops the thread.
class UIUpdater {
public:
  struct Pending;

  UIUpdater(Notify notify, std::shared_ptr<UICell> uiCell, std::shared_ptr<CPUStateCell> cpuCell);
  ~UIUpdater();
  UIUpdater(const UIUpdater&) = delete;
  UIUpdater& operator=(const UIUpdater&) = delete;

  std::function<void(const simulator::LCD&)> post() const;
  std::thread::id threadId() const { return thread_.get_id(); }

private:
  std::shared_ptr<Pending> pending_;
  std::jthread thread_;
};

std::unique_ptr<UIUpdater> uiUpdater(Notify notify, std::shared_ptr<UICell> uiCell,
                                     std::shared_ptr<CPUStateCell> cpuCell);

// The refusal of a key code that no key of the calculator has, the code as
// written: "no key of the calculator has code 306".
std::string noCalculatorKey(std::string_view code);

// Puts a front end's key transition on the key queue, stamped in CPU cycles.
// While the calculator is off only the ON key passes, and wakes it; while
// the debugger is in control only the release of the last pressed key
// passes. A code that is no key of the calculator is refused
// (`noCalculatorKey`) and changes nothing.
std::expected<void, std::string> addKeyEvent(UICell& uiCell, CPUStateCell& cpuCell,
                                             const RunStateQuery& runState, const WakeAction& wake,
                                             std::int64_t code, simulator::KeyStatus status,
                                             std::uint64_t timestamp);

// Presses a key now and releases it `holdTime` ms later; returns the
// front-end timestamp given to the press. A press made while an earlier
// key's release still lies ahead is queued behind that release. A code
// that is no key of the calculator is refused as by addKeyEvent, and
// neither transition is made.
std::expected<std::uint64_t, std::string> addKeyPressed(UICell& uiCell, CPUStateCell& cpuCell,
                                                        const RunStateQuery& runState,
                                                        const WakeAction& wake, std::int64_t code,
                                                        std::uint64_t holdTime);

} // namespace vornale::debugger::target::nut
