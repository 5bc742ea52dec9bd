#pragma once
// Sessions of tavrel on the calculator's own operating system, which the
// environment variable VORNALE_OS_MOD names (a clone has none of its own:
// the tests that need it are skipped without it), with README.md's first
// module: keys typed by each sender (a front end's WebSocket or its posts
// to /rpc, with real stamps or stamps of 0, a script's db:keyEvent or
// db:keyPress), at the console or in a machine-interface session, with the
// wake free or held by a breakpoint's list, and the key entry free or
// judged by a breakpoint's function; and what the calculator then shows and
// keeps.

#include "run_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::e2e {

// The operating system's image that VORNALE_OS_MOD names; nothing when the
// variable is unset or names no regular file.
std::optional<std::string> operatingSystemImage();

// Why a test of the operating system is skipped when there is none.
inline constexpr const char* noOperatingSystemImage =
    "VORNALE_OS_MOD names no image of the calculator's operating system (.ci/run sets it where "
    "../shared/os/41cx.mod exists)";

// The Lua that the sessions' scripts load (as os_common.lua): `db`;
// settle(), which returns once the calculator sleeps with nothing left to
// do; display(), the display as `OsShown` gives it; registers(); now(),
// the time in ms; send(f, ...), which prints "REFUSED" where `f` refuses.
const char* osCommonLua();

// The calculator key code of a key by the name on its face ("SHIFT", "XEQ",
// "ENTER", "7", "+", "SQRT", "R/S", ...), or of an ALPHA mode letter by its
// letter ("A" to "Z", which the digit keys' names do not cover); -1 for
// none.
std::int64_t osKeyCode(std::string_view name);

// The name `osKeyCode` knows the code by: the key's own name, not a
// letter's.
std::string osKeyName(std::int64_t code);

// One key stroke: held for `hold`; the next key is pressed `apart` after
// this one's press, or at its release when `apart` is 0 (a script's
// db:keyPress calls come then back to back, each stamped behind the key
// before). With `repeat`, the press is sent again every `repeat` while the
// key is held, as a front end sends key-down while a computer's key
// auto-repeats. With `settle`, the next key goes only once the calculator
// sleeps with nothing left to do (a key typed while a program runs is for
// the running program: it stops it).
struct OsStroke {
  std::int64_t code;
  std::chrono::milliseconds hold{100};
  std::chrono::milliseconds apart{0};
  std::chrono::milliseconds repeat{0};
  bool settle = false;
};

// The strokes of the keys named, blank-separated (`osKeyCode`'s names),
// each with that hold and apart.
std::vector<OsStroke> osStrokes(std::string_view names, std::chrono::milliseconds hold,
                                std::chrono::milliseconds apart = {});

// The strokes as text a reader can type again: "NAME/HOLD+APART" with
// times in ms, "*REPEAT" for a repeat, "!" for a settle.
std::string osStrokesText(const std::vector<OsStroke>& strokes);

// The strokes of such a text; nothing where a stroke is not in that form.
std::optional<std::vector<OsStroke>> osStrokesOfText(std::string_view text);

enum class OsSender : std::uint8_t { WebSocket, PostRpc, KeyEvent, KeyPress };
enum class OsStamps : std::uint8_t { Clock, Zero };
enum class OsInterface : std::uint8_t { Console, MI };

struct OsWay {
  OsSender sender;
  OsStamps stamps = OsStamps::Clock;
  OsInterface interface = OsInterface::Console;
  // A breakpoint at the wake (address 0, where each key wakes the
  // sleeping calculator) whose list holds the calculator for a moment and
  // continues.
  bool listAtWake = false;
  // A breakpoint at the operating system's key entry (`osKeyEntry`) whose
  // Lua function reads the display and lets the program go on: the
  // display before each key the operating system reads.
  bool readsAtKeyEntry = false;
};
std::string osWayName(const OsWay& way);

// Where the operating system reads the code of each key it takes, whether
// it slept for the key (its wake leads there) or found it down as it was
// about to sleep: the key entry's c=keys.
inline constexpr std::uint16_t osKeyEntry = 0x01a6;

// Every sender once: each front end and db:keyEvent with real stamps and
// with stamps of 0, and db:keyPress.
std::vector<OsWay> everyOsSender();

// What a session showed, each display as the twelve characters with the
// blanks at their right dropped, a "|" and the lit annunciators,
// comma-separated: the display as the operating system read each key
// (`OsWay::readsAtKeyEntry`), and after each key once the calculator slept
// (`typeOnceAsleep`, which also reads them at the key entry), the first of
// these that before the first key; the display a moment after the last key
// was sent, whether or not the calculator sleeps (`typeTogether`); the
// display once every key was read and the calculator sleeps; the registers
// that hold other than 0 then, as
// "ADDRESS:WORD" in hexadecimal; the session's own outcome, and what went
// wrong in it (something refused or dropped, a status other than 0,
// something not read), or nothing.
struct OsShown {
  std::vector<std::string> atReads;
  std::vector<std::string> afterEach;
  std::string soon;
  std::string display;
  std::string registers;
  Outcome outcome;
  std::string trouble;
};

// A stroke of one of several senders that type at once: pressed `at`
// after the calculator first sleeps after its start and held `hold`, its
// press sent again every `repeat` while held (none when 0).
struct OsTimedStroke {
  std::int64_t code;
  std::chrono::milliseconds at;
  std::chrono::milliseconds hold{100};
  std::chrono::milliseconds repeat{0};
};

// One sender's strokes, on its own schedule: a front end's, or a script's
// by db:keyEvent (its transitions stamped as `stamps` says) or by
// db:keyPress (a repeated press by db:keyEvent, the last repeat by
// db:keyPress with the rest of the hold).
struct OsKeysOf {
  OsSender sender;
  OsStamps stamps = OsStamps::Clock;
  std::vector<OsTimedStroke> strokes;
  // By db:keyEvent: each stroke's release sent with its press, stamped its
  // hold later, as a script's timed hold is (db:keyPress sends its release
  // so by itself).
  bool releaseWithPress = false;
};

std::string osKeysOfName(const OsKeysOf& keys);

// README.md's first module (hello.elf, with HELLO and HYPOT) built by its
// commands in a directory of its own, and the operating system's image.
class OsCalculator {
public:
  explicit OsCalculator(std::string image);
  const std::string& image() const { return image_; }
  const std::string& program() const { return program_; }
  // What the README's commands said when one failed; empty when all went.
  const std::string& failure() const { return failure_; }

  // A new calculator (MEMORY LOST) that is sent the keys as `way` says,
  // once it sleeps after its start. A front end's session whose web server
  // does not get its port (`firstPort` for the first, when not 0) runs again
  // on another; its keys go only to a server of its own session.
  OsShown type(const std::vector<OsStroke>& strokes, const OsWay& way,
               std::chrono::seconds limit = std::chrono::seconds(60),
               std::uint16_t firstPort = 0) const;

  // A new calculator (MEMORY LOST) that the senders type to at once, each
  // on its own schedule, once it sleeps after its start, its display read
  // 1.5 s after the last key was sent (`OsShown::soon`); a script is one
  // sender, so at most one of them is db:keyEvent or db:keyPress. A
  // session whose web server does not get its port runs again on another.
  OsShown typeTogether(const std::vector<OsKeysOf>& senders, OsInterface interface,
                       std::chrono::seconds limit = std::chrono::seconds(60)) const;

  // A new calculator sent each key by db:keyPress with its hold once it
  // sleeps with nothing left to do, the display read after each.
  OsShown typeOnceAsleep(const std::vector<OsStroke>& strokes,
                         std::chrono::seconds limit = std::chrono::seconds(90)) const;

private:
  // A session on a new calculator whose input `linesFor` gives for its
  // home and its web server's port (`firstPort` for the first, when not
  // 0); a front end's session whose server does not get the port runs
  // again on another.
  OsShown
  session(bool frontEnd, OsInterface interface, std::chrono::seconds limit, std::uint16_t firstPort,
          const std::function<std::vector<InputLine>(const ScratchDirectory&, std::uint16_t)>&
              linesFor) const;

  ScratchDirectory dir_;
  std::string image_;
  std::string program_;
  std::string failure_;
};

// A test on the operating system with README.md's first module: skipped,
// saying so, where VORNALE_OS_MOD names no image.
template <class Param> class OsCalculatorTest : public ::testing::TestWithParam<Param> {
protected:
  void SetUp() override {
    const std::optional<std::string> image = operatingSystemImage();
    if (!image)
      GTEST_SKIP() << noOperatingSystemImage;
    calculator_ = std::make_unique<OsCalculator>(*image);
    ASSERT_EQ(calculator_->failure(), "");
  }

  std::unique_ptr<OsCalculator> calculator_;
};

} // namespace vornale::e2e
