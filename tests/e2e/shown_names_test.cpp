// Every message of every program that names a module's page or title takes
// the name from a file: it shows it escaped, as a string literal's body
// shows it, so that no control code reaches the terminal, no line break
// splits the message and no zero byte ends it before its reason. Each
// refusal that names a page or a title runs here with names made of each
// kind of byte that would.

#include "module_pages.hpp"
#include "run_program.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::e2e {
namespace shown_names_test {
namespace {

// Runs each program's refusals with awkward page names and titles and compares the whole of what
// it prints with the expected text. A refusal pairs a run with a message: the run gets a name's
// raw bytes and puts them, as hex, into a module description in a scratch directory, and the
// message is built from the same name as shown. One suite crosses the refusals with the names. A
// second loads one module twice into tavrel, which names it by its title. Both expect empty
// output, exit status 1 and an error text free of control codes.
struct Name {
  const char* kind;
  std::string bytes;
  // As every message shows it.
  std::string shown;
};

// GoogleTest finds this by argument-dependent lookup. It prints the kind, so the test log itself
// carries none of the raw control bytes.
void PrintTo(const Name& name, std::ostream* out) { *out << name.kind; }

// Some literals are split before B because a hex escape takes in every hex digit that follows, and
// B is one. C2 85 is the UTF-8 form of U+0085, and 0x85 is 133 in decimal, hence \133. In NotUtf8,
// E9 opens a multi-byte sequence that B cannot continue. EF BF BD is the replacement character.
// Each kind becomes part of a test name, so it must be unique and hold only letters, digits or
// underscores.
const Name names[] = {
    {"Escape", "A\x1B[31m", "A\\ESC[31m"},
    {"CarriageReturn", "A\rB", "A\\rB"},
    {"LineFeed", "A\nB", "A\\nB"},
    {"Bell", "A\aB", "A\\aB"},
    {"C1Control",
     "A\xC2\x85"
     "B",
     "A\\133B"},
    // A byte that is no UTF-8 shows as the replacement character.
    {"NotUtf8",
     "A\xE9"
     "B",
     "A\xEF\xBF\xBD"
     "B"},
};

// Gives two uppercase digits a byte, so "A\rB" becomes 410D42 and raw control codes stay out of
// the XML text.
std::string hexOf(const std::string& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 is negative and would index before the table; the
    // cast makes it 233, which gives E and then 9.
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

// The defaults describe an acceptable page, so a case spells out only what it is about. Designated
// initializers must follow the order of declaration, so reordering these fields breaks the tables
// below.
struct Page {
  std::string name;
  std::string page = "Any";
  int bank = 1;
  int bankGroup = 0;
  bool ram = false;
};

// A description whose title and page names are given as their bytes.
std::string description(const std::string& format, const std::string& title,
                        const std::vector<Page>& pages) {
  // Only the title and the page names are hex-encoded. The format and each page's place go in as
  // they are, so they must need no XML escaping.
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"" + format +
                    "\" TitleBytes=\"" + hexOf(title) +
                    "\" Version=\"1\" PartNumber=\"\" Author=\"\" Copyright=\"\" License=\"\" "
                    "Comments=\"\" Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" "
                    "XMemoryModules=\"0\">\n";
  for (const Page& p : pages)
    out += "  <Page NameBytes=\"" + hexOf(p.name) + "\" Identity=\"\" Page=\"" + p.page +
           "\" PageGroup=\"0\" Bank=\"" + std::to_string(p.bank) + "\" BankGroup=\"" +
           std::to_string(p.bankGroup) + "\" RAM=\"" + (p.ram ? "1" : "0") +
           "\" WriteProtect=\"0\" FAT=\"0\"/>\n";
  return out + "</ModFile>\n";
}

Words wideAt3() {
  Words words = plainPage();
  // 0x400 is 1024, one more than ten bits can hold (0x3FF), so it is the smallest word that is too
  // wide. The expected messages quote both this index, counted from 0, and the value.
  words[3] = 0x400;
  return words;
}

// One refusal: what it runs in the directory, given the name, and the
// message it prints for the name as shown.
struct Refusal {
  const char* name;
  std::function<Outcome(const ScratchDirectory&, const std::string&)> run;
  std::function<std::string(const std::string&)> message;
};

Outcome pendraOn(const ScratchDirectory& dir, const std::string& text, std::size_t pages) {
  dir.write("d.moddesc", text);
  std::vector<std::string> args{"d.moddesc"};
  for (std::size_t i = 0; i < pages; ++i) {
    args.push_back("p" + std::to_string(i) + ".rom");
    // The first ROM has the wide word in every run. A case that expects a complaint about the
    // description therefore also pins that it is reported instead of the word.
    dir.write(args.back(), romBytes(i == 0 ? wideAt3() : plainPage()));
  }
  return dir.run("pendra", args);
}

// Takes the options by value so that it can append the module's file name after them.
Outcome loxwenOn(const ScratchDirectory& dir, const std::string& module,
                 std::vector<std::string> options = {}) {
  dir.write("m.mod", module);
  options.push_back("m.mod");
  return dir.run("loxwen", options);
}

const Refusal refusals[] = {
    {"PendraRefusedValue",
     [](const ScratchDirectory& dir, const std::string& name) {
       return pendraOn(dir, description("MOD1", "T", {{.name = name, .bank = 300}}), 1);
     },
     [](const std::string& shown) {
       return fatalError("d.moddesc: page 1 (" + shown + "): Bank is \"300\", not 0 to 255");
     }},
    {"PendraRepeatedName",
     [](const ScratchDirectory& dir, const std::string& name) {
       // Both pages keep the place "Any", so the name is all that they share by design.
       return pendraOn(dir, description("MOD1", "T", {{.name = name}, {.name = name}}), 2);
     },
     [](const std::string& shown) {
       return fatalError("d.moddesc: pages 1 and 2 are both named " + shown);
     }},
    {"PendraTwoPagesAtOnePage",
     [](const ScratchDirectory& dir, const std::string& name) {
       // The second page is named B so that the two clash in their place and not in their names.
       return pendraOn(
           dir, description("MOD1", "T", {{.name = name, .page = "8"}, {.name = "B", .page = "8"}}),
           2);
     },
     [](const std::string& shown) {
       return fatalError("d.moddesc: pages 1 (" + shown + ") and 2 (B) are both at page 8");
     }},
    {"PendraBankedPageWithoutBankOne",
     [](const ScratchDirectory& dir, const std::string& name) {
       // Banks 2 and 3 share page 8 without a collision, which leaves the absent bank 1 as the
       // reason; the message names the first page of the group.
       return pendraOn(dir,
                       description("MOD1", "T",
                                   {{.name = name, .page = "8", .bank = 2, .bankGroup = 1},
                                    {.name = "B", .page = "8", .bank = 3, .bankGroup = 1}}),
                       2);
     },
     [](const std::string& shown) {
       return fatalError("d.moddesc: page 1 (" + shown +
                         "): a banked page of bank group 1 without bank 1");
     }},
    {"PendraWordWiderThanTenBits",
     [](const ScratchDirectory& dir, const std::string& name) {
       return pendraOn(dir, description("MOD1", "T", {{.name = name}}), 1);
     },
     [](const std::string& shown) {
       return fatalError("d.moddesc: page 1 (" + shown + "): word 3 (0x400) is wider than 10 bits");
     }},
    {"LoxwenRamPage",
     [](const ScratchDirectory& dir, const std::string& name) {
       return loxwenOn(dir, builtModule(description("MOD1", "T", {{.name = name, .ram = true}}),
                                        {plainPage()}));
     },
     [](const std::string& shown) {
       return fatalError("m.mod: page 1 (" + shown + ") is RAM; a board holds ROM pages only");
     }},
    {"LoxwenWordWiderThanTenBits",
     [](const ScratchDirectory& dir, const std::string& name) {
       return loxwenOn(dir, builtModule(description("MOD2", "T", {{.name = name}}), {wideAt3()}));
     },
     [](const std::string& shown) {
       return fatalError("m.mod: page 1 (" + shown + "): word 3 (0x400) is wider than 10 bits");
     }},
    {"LoxwenTitleFixedBelowTheStartPage",
     [](const ScratchDirectory& dir, const std::string& name) {
       // Here the name under test is the title, and the page is plainly called P. The start page
       // is given in hex: a is 10, so a page fixed at 8 lies below it.
       return loxwenOn(
           dir, builtModule(description("MOD1", name, {{.name = "P", .page = "8"}}), {plainPage()}),
           {"--start-page", "a"});
     },
     [](const std::string& shown) {
       return fatalError("cannot load plugin module: " + shown +
                         ": its page 8 is fixed below the start page 10");
     }},
    {"MorkinPageWithoutMemory",
     [](const ScratchDirectory& dir, const std::string& name) {
       dir.write("c.s", "        .section Code\n        rtn\n");
       // The only memory is Q and none of the names is Q, so the mismatch is reported from both
       // sides: the page finds no memory, and Q finds no page.
       dir.write("r.scm",
                 "(define memories '((memory Q (address (#x8000 . #x8FFF)) (section Code))))\n");
       dir.write("d.moddesc", description("MOD1", "T", {{.name = name, .page = "8"}}));
       const Outcome assembled = dir.run("gorvel", {"c.s"});
       // A failed assembly is returned as the outcome, so the test shows gorvel's own error and
       // not a later one about a missing c.o.
       if (assembled.status != 0)
         return assembled;
       return dir.run("morkin", {"c.o", "r.scm", "d.moddesc"});
     },
     [](const std::string& shown) {
       return "could not find memory \"" + shown +
              "\"\nno page defined for memory \"Q\"\nTerminating due to errors\n";
     }},
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// Whether the text holds a control code other than the line feeds that
// end its lines: C0 codes, DEL and the C1 codes in their UTF-8 form.
bool holdsControlCode(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The unsigned value keeps bytes from 0x80 up out of the first comparison; as negative chars
    // they would all count as below 0x20.
    if ((c < 0x20 && c != '\n') || c == 0x7F)
      return true;
    // C2 followed by 80 to 9F encodes U+0080 to U+009F, while C2 A0 and above are no control
    // codes. So C2 85 is caught and C2 A9 passes. The size check keeps a C2 at the very end from
    // reading past the text.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

class ShownName : public ::testing::TestWithParam<std::tuple<Refusal, Name>> {};

TEST_P(ShownName, IsEscapedWithTheWholeReason) {
  const auto& [refusal, name] = GetParam();
  const ScratchDirectory dir("shown-names-");
  const Outcome outcome = refusal.run(dir, name.bytes);
  EXPECT_EQ(outcome.out, "");
  // Equality over the whole text also catches a message cut off or split at the name, which a
  // search for the name alone would miss.
  EXPECT_EQ(outcome.err, refusal.message(name.shown));
  // Checked apart from the comparison above, so a control code is caught even if an expected text
  // were to contain one.
  EXPECT_FALSE(holdsControlCode(outcome.err)) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

// Yields names such as PendraRefusedValue_Escape, so a failure tells both the refusal and the kind
// of byte.
INSTANTIATE_TEST_SUITE_P(Refusals, ShownName,
                         ::testing::Combine(::testing::ValuesIn(refusals),
                                            ::testing::ValuesIn(names)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).kind;
                         });

// tavrel names a module by its title when it cannot place it: a second
// copy of a module fixed at page 8.
class ShownTitle : public ::testing::TestWithParam<Name> {};

TEST_P(ShownTitle, IsEscapedWhenTavrelFindsNoRoomForTheModule) {
  const Name& name = GetParam();
  const TavrelHome home;
  const std::string module =
      builtModule(description("MOD1", name.bytes, {{.name = "P", .page = "8"}}), {plainPage()});
  home.home().write("a.mod", module);
  // The same bytes go under a second file name: a.mod is loaded first and takes page 8, so b.mod,
  // fixed there too, has nowhere to go.
  home.home().write("b.mod", module);
  const Outcome outcome =
      home.run(tavrelRun({"--nx", "--batch", "--disable-web-server", "--save-state", "s.state",
                          "--load-module", "a.mod", "--load-module", "b.mod"},
                         "quit\n"));
  EXPECT_EQ(outcome.out, "");
  // The exact text allows a single complaint, so the first copy must have loaded without one.
  EXPECT_EQ(outcome.err, "tavrel: no room to load plugin module: " + name.shown + "\n");
  EXPECT_FALSE(holdsControlCode(outcome.err)) << outcome.err;
  EXPECT_EQ(outcome.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Names, ShownTitle, ::testing::ValuesIn(names),
                         [](const auto& info) { return std::string(info.param.kind); });

} // namespace
} // namespace shown_names_test
} // namespace vornale::e2e
