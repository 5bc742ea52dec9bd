#include "debugger/nut/ui.hpp"

#include "debugger/transaction.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace vornale::debugger::target::nut {

using simulator::KeyEvent;
using simulator::KeyStatus;
using simulator::LCD;

UI newUI(LCD lcd) { return UI{0, 0, false, std::move(lcd), nullptr}; }

namespace {

// Closes the replaced or ended front end and drops the keys it left on the
// queue.
void dismiss(CPUStateCell& cpuCell, FrontEndLink& previous) {
  previous.close(closeSwitchingCode, closeSwitchingReason);
  cpuCell.modify([](const NutState& state) {
    NutState cleared = state;
    cleared._pers = simulator::clearKeyQueue(std::move(cleared._pers));
    return cleared;
  });
}

} // namespace

void addConnection(const Notify& notify, UICell& uiCell, CPUStateCell& cpuCell,
                   std::shared_ptr<FrontEndLink> link) {
  const LCD current = cpuCell.with([](const NutState& state) { return state._pers._lcd; });
  std::shared_ptr<FrontEndLink> previous;
  bool gone = false;
  // The new front end is shown the present display at once, with the UI
  // cell held as the updater's pushes are, so that no older state can
  // overtake it.
  uiCell.modify([&](const UI& ui) {
    previous = ui._connection;
    UI next = ui;
    next._connection = link;
    try {
      link->push(lcdUpdateMessage(current));
    } catch (const FrontEndGone&) {
      gone = true;
    }
    return next;
  });
  if (previous) {
    dismiss(cpuCell, *previous);
    notify(kernel::interaction::Reconnect{reconnectText});
  }
  if (gone)
    addConnection(notify, uiCell, cpuCell, ConnectionEnded{link->identity()});
}

void addConnection(const Notify&, UICell& uiCell, CPUStateCell& cpuCell, ConnectionEnded ended) {
  std::shared_ptr<FrontEndLink> previous;
  uiCell.modify([&](const UI& ui) {
    if (!ui._connection || ui._connection->identity() != ended.link)
      return ui;
    previous = ui._connection;
    UI next = ui;
    next._connection = nullptr;
    return next;
  });
  if (previous)
    dismiss(cpuCell, *previous);
}

std::string lcdUpdateMessage(const LCD& lcd) {
  const nlohmann::json message = {
      {"jsonrpc", "2.0"},
      {"method", "lcd-update"},
      {"params", {{"lcd", simulator::lcdUI(lcd)}, {"ann", simulator::annunciatorUI(lcd)}}}};
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---------------------------------------------------------------------------
// Updater

// The newest state posted and not yet taken: one slot, so that a display
// that changes on every slice never piles up states for a slow front end.
struct UIUpdater::Pending {
  TVar<std::optional<LCD>> newest{std::nullopt};
  TVar<bool> stopping{false};
};

namespace {

// The next state to send; nothing once the updater is to stop.
std::optional<LCD> takeNewest(UIUpdater::Pending& pending) {
  return atomically([&](Transaction& tx) -> std::optional<LCD> {
    if (pending.stopping.read(tx))
      return std::nullopt;
    std::optional<LCD> newest = pending.newest.read(tx);
    if (!newest)
      retry(tx);
    pending.newest.write(tx, std::nullopt);
    return newest;
  });
}

// What was last sent, and on which link.
struct LastSent {
  std::uint64_t link = 0;
  LCD lcd;
};

void runUpdater(UIUpdater::Pending& pending, const Notify& notify, UICell& uiCell,
                CPUStateCell& cpuCell) {
  std::optional<LastSent> lastSent;
  while (std::optional<LCD> lcd = takeNewest(pending)) {
    std::optional<std::uint64_t> gone;
    // Sent with the UI cell held, so that nothing reaches a front end after
    // it has been replaced; the link's push limit bounds the wait.
    uiCell.with([&](const UI& ui) {
      if (!ui._connection)
        return;
      const std::uint64_t link = ui._connection->identity();
      if (lastSent && lastSent->link == link && lastSent->lcd == *lcd)
        return;
      try {
        ui._connection->push(lcdUpdateMessage(*lcd));
        lastSent = LastSent{link, *lcd};
      } catch (const FrontEndGone&) {
        gone = link;
      }
    });
    if (gone)
      addConnection(notify, uiCell, cpuCell, ConnectionEnded{*gone});
  }
}

} // namespace

UIUpdater::UIUpdater(Notify notify, std::shared_ptr<UICell> uiCell,
                     std::shared_ptr<CPUStateCell> cpuCell)
    : pending_(std::make_shared<Pending>()),
      thread_([pending = pending_, notify = std::move(notify), uiCell = std::move(uiCell),
               cpuCell = std::move(cpuCell)] {
        try {
          runUpdater(*pending, notify, *uiCell, *cpuCell);
        } catch (...) {
          // Any failure other than a lost front end ends the updater; the
          // simulator goes on without display updates.
        }
      }) {}

UIUpdater::~UIUpdater() {
  atomically([&](Transaction& tx) { pending_->stopping.write(tx, true); });
}

std::function<void(const LCD&)> UIUpdater::post() const {
  return [pending = pending_](const LCD& lcd) {
    atomically([&](Transaction& tx) { pending->newest.write(tx, lcd); });
  };
}

std::unique_ptr<UIUpdater> uiUpdater(Notify notify, std::shared_ptr<UICell> uiCell,
                                     std::shared_ptr<CPUStateCell> cpuCell) {
  return std::make_unique<UIUpdater>(std::move(notify), std::move(uiCell), std::move(cpuCell));
}

// ---------------------------------------------------------------------------
// Key events

namespace {

// What a key event needs of the CPU state, read in one short hold.
struct CpuView {
  CpuMode mode = CpuMode::Off;
  std::uint64_t cycles = 0;
  bool on = false;
};

CpuView viewCpu(CPUStateCell& cpuCell) {
  return cpuCell.with([](const NutState& state) {
    return CpuView{state._cpuMode, state._cycles,
                   state._pers._lcd._lcdOn || state._cpuMode != CpuMode::Off};
  });
}

// How an event's cycle count is found: as for any event of the front end,
// or on from the last event, for a press queued behind it.
enum class EventTiming : std::uint8_t { Stamped, BehindLast };

// The cycle count of an event. A press of an off calculator ties the front
// end's clock to the CPU's, unless it is queued behind the last event; so
// do the first event of a UI whose clocks are not tied yet and one stamped
// before the last, whose extrapolation would lie far in the future and
// block the key queue behind it.
std::uint64_t eventCycle(const UI& ui, const CpuView& cpu, KeyStatus status,
                         std::uint64_t timestamp, EventTiming timing) {
  const bool tiedByPress =
      cpu.mode == CpuMode::Off && status == KeyStatus::KeyPressed && timing == EventTiming::Stamped;
  if (tiedByPress || !ui._keyClockTied || timestamp < ui._lastKeyTime)
    return cpu.cycles;
  return ui._lastKeyCycle + ((timestamp - ui._lastKeyTime) * cyclesPerSecond) / 1000;
}

// The queue with the event, as the debugger's control admits it.
std::optional<KeyEvent> admitted(const simulator::KeyQueue& queue, const KeyEvent& event,
                                 bool inControl) {
  if (!inControl)
    return event;
  if (event._keyStatus == KeyStatus::KeyPressed || queue.empty())
    return std::nullopt;
  const KeyEvent& last = queue.back();
  if (last._keyStatus == KeyStatus::KeyPressed && last._keyCode == event._keyCode)
    return event;
  return std::nullopt;
}

// The event of a calculator key, queued as the timing finds its cycle.
void queueKeyEvent(UICell& uiCell, CPUStateCell& cpuCell, const RunStateQuery& runState,
                   const WakeAction& wake, std::int64_t code, KeyStatus status,
                   std::uint64_t timestamp, EventTiming timing) {
  const CpuView cpu = viewCpu(cpuCell);
  std::uint64_t cycle = 0;
  uiCell.modify([&](const UI& ui) {
    cycle = eventCycle(ui, cpu, status, timestamp, timing);
    UI next = ui;
    next._lastKeyTime = timestamp;
    next._lastKeyCycle = cycle;
    next._keyClockTied = true;
    return next;
  });
  const std::optional<RunState> state = runState();
  const bool inControl = state && debuggerInControl(*state);
  if (!cpu.on && code != simulator::keyOn)
    return;
  const KeyEvent event{code, status, cycle};
  cpuCell.modify([&](const NutState& current) {
    NutState next = current;
    if (std::optional<KeyEvent> passed =
            admitted(simulator::keyQueue(current._pers), event, inControl))
      next._pers = simulator::appendKeyEvent(std::move(next._pers), *passed);
    return next;
  });
  if (cpu.mode == CpuMode::Off && !inControl)
    wake();
}

} // namespace

std::string noCalculatorKey(std::string_view code) {
  return "no key of the calculator has code " + std::string(code);
}

std::expected<void, std::string> addKeyEvent(UICell& uiCell, CPUStateCell& cpuCell,
                                             const RunStateQuery& runState, const WakeAction& wake,
                                             std::int64_t code, KeyStatus status,
                                             std::uint64_t timestamp) {
  if (!simulator::isCalculatorKey(code))
    return std::unexpected(noCalculatorKey(std::to_string(code)));
  queueKeyEvent(uiCell, cpuCell, runState, wake, code, status, timestamp, EventTiming::Stamped);
  return {};
}

namespace {

// The time between the end of one key's hold and a press queued behind it,
// long enough for a program to see that no key is down between the two.
constexpr std::uint64_t queuedPressGap = 100;

// Whether a press made now follows the last key event: it lies ahead of
// the CPU or at its current cycle.
bool queuesBehindLast(const UI& ui, std::uint64_t cycles) {
  return ui._keyClockTied && cycles <= ui._lastKeyCycle;
}

// The front-end timestamp of a press made now: the current cycle count in
// the front end's clock, or, while the last key event still lies ahead of
// the CPU or at its current cycle, a moment after that event, so that the
// press follows it. A release at the current cycle (a hold of 0 with the
// CPU not yet past it) counts: a press beside it would be taken away with
// it by the program's next keyboard reset.
std::uint64_t pressTime(const UI& ui, std::uint64_t cycles) {
  if (queuesBehindLast(ui, cycles))
    return ui._lastKeyTime + queuedPressGap;
  return ui._lastKeyTime + ((cycles - ui._lastKeyCycle) * 1000) / cyclesPerSecond;
}

} // namespace

std::expected<std::uint64_t, std::string> addKeyPressed(UICell& uiCell, CPUStateCell& cpuCell,
                                                        const RunStateQuery& runState,
                                                        const WakeAction& wake, std::int64_t code,
                                                        std::uint64_t holdTime) {
  if (!simulator::isCalculatorKey(code))
    return std::unexpected(noCalculatorKey(std::to_string(code)));
  const std::uint64_t cycles = cpuCell.with([](const NutState& state) { return state._cycles; });
  const auto [t0, timing] = uiCell.with([&](const UI& ui) {
    return std::pair{pressTime(ui, cycles),
                     queuesBehindLast(ui, cycles) ? EventTiming::BehindLast : EventTiming::Stamped};
  });
  // A press queued behind the last event keeps its place there also while
  // the calculator sleeps, which would otherwise tie it to the cycle the
  // processor slept at, beside the key before it, and lose it with that
  // key's release.
  queueKeyEvent(uiCell, cpuCell, runState, wake, code, KeyStatus::KeyPressed, t0, timing);
  queueKeyEvent(uiCell, cpuCell, runState, wake, code, KeyStatus::KeyReleased, t0 + holdTime,
                EventTiming::Stamped);
  return t0;
}

} // namespace vornale::debugger::target::nut
