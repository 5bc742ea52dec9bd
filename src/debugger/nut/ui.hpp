#pragma once
// The calculator front end: the one connected front end and its display
// updates, and the key events it sends, turned from its millisecond clock
// into the CPU's cycle count and put on the keyboard's queue.
//
// The UI record and the CPU state each live in their own `LockedCell`. A
// key transition is put on the queue with the UI cell held, the CPU state
// taken inside it, so that transitions reach the queue in the order in
// which they are timed; nothing takes the UI cell with the CPU state held.

#include "common/enum.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/locked_cell.hpp"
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
#include <vector>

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
  // Tells this link from every other link of the process; never
  // `noFrontEndLink`.
  virtual std::uint64_t identity() const = 0;
};

// The sender of a key transition that came by no front end's WebSocket: a
// post to /rpc.
inline constexpr std::uint64_t noFrontEndLink = 0;

// The sender of a script's key transitions (db:keyEvent, db:keyPress); no
// link has its identity.
inline constexpr std::uint64_t scriptKeySender = ~std::uint64_t{0};

// A key transition that waits to reach the key queue (while the debugger
// holds the calculator for a stop's command list or a breakpoint's
// callback, behind a key the program has not yet taken, or until the
// program is ready for a key), with the sender's timestamp it came with
// and the time it came (`KeyControl::now`).
struct HeldKey {
  std::int64_t code = 0;
  simulator::KeyStatus status = simulator::KeyStatus::KeyPressed;
  std::uint64_t timestamp = 0;
  std::uint64_t arrival = 0;
  // Whether it came while the debugger held the calculator at a stop: it
  // goes with the stop if that leaves the program waiting for a command.
  // A key that waited for the program when the stop came stays for the
  // resume that follows.
  bool forStop = false;
  // Its sender: the front end whose WebSocket sent it
  // (`FrontEndLink::identity`), whose keys go when it goes, or
  // `noFrontEndLink` or `scriptKeySender`.
  std::uint64_t link = noFrontEndLink;

  friend bool operator==(const HeldKey&, const HeldKey&) = default;
};

// A press that went to the key queue and that a release has still to end:
// its code, when it came, the cycle it was pressed at and its sender (as
// `HeldKey::link`).
struct QueuedPress {
  std::int64_t code = 0;
  std::uint64_t arrival = 0;
  std::uint64_t cycle = 0;
  std::uint64_t link = noFrontEndLink;
  // Whether its release went to the queue too, ahead of the processor (a
  // script's timed hold, a release stamped ahead): the key is down until
  // the processor reaches it.
  bool releaseQueued = false;
  // Once another sender pressed the key too while that release lay ahead,
  // the release is off the queue again, and this is how long the press's
  // sender holds the key from its press on the queue: the key's release
  // goes when no other sender holds it, no earlier than that.
  std::optional<std::uint64_t> heldFor = std::nullopt;
};

// A sender (as `HeldKey::link`) that holds a key down.
struct KeyHolder {
  std::int64_t code = 0;
  std::uint64_t sender = noFrontEndLink;

  friend bool operator==(const KeyHolder&, const KeyHolder&) = default;
};

struct UI {
  // The front end's timestamp (milliseconds) of the last key event.
  std::uint64_t _lastKeyTime = 0;
  // The CPU cycle count given to that event.
  std::uint64_t _lastKeyCycle = 0;
  // Whether a key event has tied the front end's clock to the CPU's: the
  // two above hold its time and cycle then, 0 and 0 included.
  bool _keyClockTied = false;
  // The sender of that event (as `HeldKey::link`): each sender stamps on
  // a clock of its own, so the tie holds for its events alone.
  std::uint64_t _keyClockSender = noFrontEndLink;
  simulator::LCD _lcdSnapshot;
  // The connected front end; null while none is.
  std::shared_ptr<FrontEndLink> _connection;
  // The transitions that wait, oldest first: they go to the key queue one
  // key stroke at a time when it holds no press (`releaseHeldKey`). A
  // release waits only behind its press.
  std::vector<HeldKey> _heldKeys;
  // The presses that went to the key queue while their releases have not:
  // the keys held down, also one held past the hold limit, which the
  // keyboard no longer holds, until its release comes.
  std::vector<QueuedPress> _queuedPresses;
  // The senders that hold a key down (its press on the queue or waiting),
  // listed once a sender other than its press's pressed it while it was
  // down: a key is down while any of them holds it. Until then, and once
  // its press's sender holds it alone again, the press notes its holder.
  std::vector<KeyHolder> _keyHolders;
  // Whether a dropped key press has been told.
  bool _keyDropTold = false;
  // Whether a breakpoint's callback judges a hit: keys wait as for a list.
  bool _hitJudged = false;
};

inline const simulator::LCD& lcdSnapshot(const UI& ui) { return ui._lcdSnapshot; }
inline UI lcdSnapshot(UI ui, simulator::LCD lcd) {
  ui._lcdSnapshot = lcd;
  return ui;
}

using UICell = LockedCell<UI>;
using CPUStateCell = LockedCell<NutState>;
using Notify = std::function<void(const kernel::interaction::Notification&)>;
// Sends `Wake` to the core's executor.
using WakeAction = std::function<void()>;

// How the debugger holds the calculator when a key transition comes.
enum class KeyHold : std::uint8_t {
  // No program: none has run, or it was killed. A press is dropped (and
  // told).
  NoProgram,
  // The program runs: the transition goes to the key queue.
  Free,
  // The program sleeps: as Free, and a press wakes it; while the
  // calculator is off only the ON key passes.
  Asleep,
  // Stopped with a run of it on its way, or its start under way: the
  // transition goes to the key queue, which that run takes.
  Resuming,
  // Stopped with a stop's command list left to run, which may resume the
  // program: the transition is held until it does.
  ForList,
  // Stopped, waiting for a command: a press is dropped (and told).
  AtRest,
};

// What the key entries need of the debugger: how it holds the calculator,
// the wake of the executor, where a press dropped at a stop is told (once a
// session; none: not told), and the clock that times the transitions'
// arrivals, in milliseconds (none: the steady clock).
struct KeyControl {
  std::function<KeyHold()> hold;
  WakeAction wake;
  std::function<void(const std::string&)> dropped;
  std::function<std::uint64_t()> now = {};
};

// 6786 CPU cycles take 1000 ms.
inline constexpr std::uint64_t cyclesPerSecond = 6786;

// How far behind the release of a key still held a press made meanwhile
// is stamped, long enough for a program to see that no key is down
// between the two (ms).
inline constexpr std::uint64_t queuedPressGap = 100;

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
// another front end", the interpreters get `Reconnect`, and it takes its
// keys with it: the strokes it sent that wait, and its key that is down
// on the keyboard, which no release of it will end. The keys of every
// other sender (a post to /rpc, a script, the console) stay.
void addConnection(const Notify& notify, UICell& uiCell, CPUStateCell& cpuCell,
                   std::shared_ptr<FrontEndLink> link);

// The link that ended takes its keys with it as above. The connected front
// end, if it is that link, is closed and dropped, but no one connected,
// so the interpreters hear nothing; the end of a link that was replaced
// changes nothing else.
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

// The text told of a press dropped at a stop that waits for a command.
std::string droppedAtStop(std::int64_t code);

// The text told of a press dropped while no program runs.
std::string droppedWithoutProgram(std::int64_t code);

// The refusal of a press that finds as many transitions waiting as the key
// queue holds (`simulator::keyQueueLimit`).
std::string keyQueueFull();

// Puts a front end's key transition on the key queue, stamped in CPU cycles;
// `link` is its sender (as `HeldKey::link`). A press of a key that is down
// (its press on the queue or waiting, its release not yet come), as a
// front end sends while the key auto-repeats, is no new stroke: a key that
// is down cannot go down again. It is down while any sender that pressed
// it holds it: a release ends only its own sender's hold, and the key's
// one release goes once no sender holds it. A release sent ahead of its
// time (a script's timed hold, a stamp ahead) holds the key until that
// time: another sender's press meanwhile is no new stroke, and the key
// goes up at that release or at the other's, whichever comes last.
// While the calculator is off (its program asleep with the display off)
// only the ON key passes, and wakes it. A press waits while the queue holds
// one the program has not taken, or the program is not ready for a key (it
// works on the last one): the waiting keys go one stroke at a time,
// each pressed when the queue holds no press and the program is ready for
// it (`releaseHeldKey`), so that no press lies ahead of the processor. The
// release of a key pressed on the queue goes there at once, whatever holds
// the calculator, no earlier after its press than the two came apart; one
// whose press waits waits with it; any other is of a key that is not down,
// and is dropped. While the debugger holds the calculator stopped, presses
// wait while a stop's command list or a breakpoint's callback may resume
// the program (`KeyHold::ForList`), and are dropped at a stop that waits
// for a command (`droppedAtStop`; the keys that waited for the program when
// the stop came stay for its resume, and so does a press typed behind a key
// the program has not taken) or with no program
// (`droppedWithoutProgram`), the first press so dropped told. A press past
// `simulator::keyQueueLimit` waiting transitions is refused
// (`keyQueueFull`); a release whose press waits is kept. A code that is no
// key of the calculator is refused (`noCalculatorKey`) and changes
// nothing.
// A press to the calculator off behind keys that wait or are on the queue
// waits with them, and is judged as it comes due: they may turn it on.
std::expected<void, std::string> addKeyEvent(UICell& uiCell, CPUStateCell& cpuCell,
                                             const KeyControl& control, std::int64_t code,
                                             simulator::KeyStatus status, std::uint64_t timestamp,
                                             std::uint64_t link = noFrontEndLink);

// Presses a key now and releases it `holdTime` ms later, as a script does
// (`scriptKeySender`); returns the front-end timestamp given to the press.
// A press made while an earlier key's release still lies ahead is stamped
// 100 ms behind that release and waits for it. A code that is no key of
// the calculator, and a press that the queue cannot take, are refused as
// by addKeyEvent, and neither transition is made. On a key that is down
// the press is no new stroke, and the release ends the script's hold: the
// key, unless another sender holds it too.
std::expected<std::uint64_t, std::string> addKeyPressed(UICell& uiCell, CPUStateCell& cpuCell,
                                                        const KeyControl& control,
                                                        std::int64_t code, std::uint64_t holdTime);

// When the executor looks at the waiting keys.
enum class KeyMoment : std::uint8_t {
  // A run cycle starts.
  RunStart,
  // A slice of a run, or an instruction of a step, ended with the program
  // running: a stroke goes once the program is ready for it.
  SliceEnd,
  // The calculator went to sleep, or the run stopped: a stroke goes and
  // wakes it; keys that came for a stop that waits for a command are
  // dropped.
  RunEnd,
};

// Puts the oldest waiting key stroke on the key queue when the debugger no
// longer holds the calculator, the queue holds no press and the program is
// ready for a key as the operating system is: it sleeps, or it has gone
// on finding no key down for 100 ms of its own time since the last press
// (`simulator::Peripherals::_keyboardIdle`), which a run's program has not
// before it looks, nor at its power-on's look or the look that ends its
// wait for a key's release. The press goes at the current cycle to a
// sleeping program, and down at the next look at the keyboard of one that
// polls (`simulator::Peripherals::_pressAtLook`), its release (when it
// came) as long later as the two were apart on the sender's clock (one
// sender sent both) or on arrival, whichever is longer. Each stroke
// reaches the program as the same key pressed then would: one that comes
// due while the calculator is off goes unless it is ON, and the next is
// offered; one that the program's work clears unread is pressed again when
// the program next waits (`simulator::Peripherals::_strokeCleared`), and
// the next waits behind it meanwhile (the keyboard is not judged idle). A
// breakpoint's callback that judged a hit has no hold left once the run
// ends.
void releaseHeldKey(UICell& uiCell, CPUStateCell& cpuCell, const KeyControl& control,
                    KeyMoment moment);

// A breakpoint's callback begins to judge a hit (true): keys wait as for a
// list; or it lets the program run on (false): they go on with it. A hit
// that stops the program leaves them to the stop (`KeyMoment::RunEnd`).
void judgingHit(UICell& uiCell, CPUStateCell& cpuCell, const KeyControl& control, bool judging);

// Drops the transitions that came for the stop when the debugger holds the
// calculator at a stop that waits for a command (its lists have run
// without resuming the program), telling the first press as `addKeyEvent`
// does; the keys that waited for the program stay.
void dropHeldKeysAtRest(UICell& uiCell, const KeyControl& control);

// Drops every key of a run that a kill or a restart ends: those that wait
// (the first press told as one with no program) and the key queue, so
// that no key of it reaches the next run; the program's sleep and its
// looks at the keyboard go with them, so that a key that comes as the next
// run starts waits until its program is ready for one.
void dropKeysOfEndedRun(UICell& uiCell, CPUStateCell& cpuCell, const KeyControl& control);

} // namespace vornale::debugger::target::nut

template <> struct vornale::common::EnumInfo<vornale::debugger::target::nut::KeyHold> {
  static constexpr std::string_view typeName = "KeyHold";
  static constexpr std::array<std::string_view, 6> names = {"NoProgram", "Free",    "Asleep",
                                                            "Resuming",  "ForList", "AtRest"};
};
