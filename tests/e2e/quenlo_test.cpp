// The RPN compiler turns raw programs into objects for the linker and back
// into RPN text; its outputs land in the current directory under the
// input's base name, and a failed run keeps every file that existed.

#include "module_pages.hpp"
#include "run_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values)
    out += static_cast<char>(v);
  return out;
}

// LBL "ABCD", RCL 05, 2.3, a null step, 4, XROM 9,5, END, as the
// calculator holds it: the label ends the chain, the END's link counts the
// 16 bytes from the label (2 registers, 2 bytes).
const std::string sixSteps = bytes({0xC0, 0x00, 0xF5, 0x00, 0x41, 0x42, 0x43, 0x44, 0x25, 0x12,
                                    0x1A, 0x13, 0x00, 0x14, 0xA2, 0x45, 0xC4, 0x02, 0x09});
const std::string sixLines = "  01 LBL \"ABCD\"\n"
                             "  02 RCL 05\n"
                             "  03 2.3\n"
                             "  04 4\n"
                             "  05 XROM 9,5\n"
                             "  06 END\n";

// LBL "AB", XEQ "CD", XEQ "AB", END (its link: 14 bytes, 2 registers).
const std::string callingProgram = bytes({0xC0, 0x00, 0xF3, 0x00, 0x41, 0x42, 0x1E, 0xF2, 0x43,
                                          0x44, 0x1E, 0xF2, 0x41, 0x42, 0xC0, 0x02, 0x09});

// LBL "ABC", LBL 00, X<>Y, GTO 00, 1/X, LBL 00, SIN, GTO 00, END as a
// calculator that has run it holds it: the first GTO 00 one byte forward
// (0x10), the second 9 bytes back towards the start (bit 7 set: 0xA1).
const std::string nineSteps = bytes({0xC0, 0x00, 0xF4, 0x00, 0x41, 0x42, 0x43, 0x01, 0x71, 0xB1,
                                     0x10, 0x60, 0x01, 0x59, 0xB1, 0xA1, 0xC4, 0x02, 0x09});

class Quenlo : public ::testing::Test {
protected:
  Outcome quenlo(const std::vector<std::string>& args) const { return dir_.run("quenlo", args); }

  // What the outside tool at `path` prints on the file `name` with
  // `options`, standard error after standard output.
  std::string report(const std::string& path, std::vector<std::string> options,
                     const std::string& name) const {
    options.push_back(name);
    const Outcome outcome = dir_.runTool(path, options);
    return outcome.out + outcome.err;
  }

  const ScratchDirectory dir_{"vornale-quenlo-"};
};

TEST_F(Quenlo, RawProgramBecomesNumberedRpnText) {
  dir_.write("demo.raw", sixSteps);
  expectOutcome(quenlo({"--rpn-output", "demo.raw"}), "", "", 0);
  EXPECT_EQ(dir_.read("demo.rpn"), sixLines);
  EXPECT_EQ(dir_.snapshot().size(), 2u);
}

TEST_F(Quenlo, RpnTextKeepsCallsByName) {
  dir_.write("calls.raw", callingProgram);
  const std::string text = "  01 LBL \"AB\"\n  02 XEQ \"CD\"\n  03 XEQ \"AB\"\n  04 END\n";
  expectOutcome(quenlo({"--rpn-output", "calls.raw"}), "", "", 0);
  EXPECT_EQ(dir_.read("calls.rpn"), text);
  fs::remove(dir_ / "calls.rpn");
  expectOutcome(quenlo({"--rpn-output", "--xeq-from-rom", " AB  CD ", "calls.raw"}), "", "", 0);
  EXPECT_EQ(dir_.read("calls.rpn"), text);
}

struct RoundTrip {
  std::string name;
  std::string raw;
  std::string text;
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class QuenloRoundTrip : public Quenlo, public ::testing::WithParamInterface<RoundTrip> {};

// The RPN text of a raw program compiles back to the same bytes.
TEST_P(QuenloRoundTrip, RawProgramReadsBackFromItsText) {
  const RoundTrip& c = GetParam();
  dir_.write("src/prog.raw", c.raw);
  expectOutcome(quenlo({"--rpn-output", "src/prog.raw"}), "", "", 0);
  EXPECT_EQ(dir_.read("prog.rpn"), c.text);
  expectOutcome(quenlo({"--raw-output", "prog.rpn"}), "", "", 0);
  EXPECT_EQ(dir_.read("prog.raw"), c.raw);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, QuenloRoundTrip,
    ::testing::Values(
        RoundTrip{"SixSteps", sixSteps, sixLines},
        RoundTrip{"CallsByName", callingProgram,
                  "  01 LBL \"AB\"\n  02 XEQ \"CD\"\n  03 XEQ \"AB\"\n  04 END\n"},
        // The calculator's Σ (code 126) in a label and a call, as RPN
        // text writes it.
        RoundTrip{"CalculatorCharactersInNames",
                  bytes({0xC0, 0x00, 0xF3, 0x00, 0x7E, 0x42, 0x1E, 0xF2, 0x43, 0x44, 0x1E, 0xF2,
                         0x7E, 0x42, 0xC0, 0x02, 0x09}),
                  "  01 LBL \"\u03A3B\"\n  02 XEQ \"CD\"\n  03 XEQ \"\u03A3B\"\n  04 END\n"},
        // A label and the jumps to it that start with the calculator's
        // append character ├ (code 127), which only a text step writes as
        // an append text.
        RoundTrip{"AppendCharacterFirstInNames",
                  bytes({0xC0, 0x00, 0xF3, 0x00, 0x7F, 0x41, 0x1D, 0xF2, 0x7F, 0x41, 0x1E, 0xF2,
                         0x7F, 0x41, 0xC0, 0x02, 0x09}),
                  "  01 LBL \"\u251CA\"\n  02 GTO \"\u251CA\"\n  03 XEQ \"\u251CA\"\n  04 END\n"},
        // μ, ⊀, ≠ and Σ (codes 12, 13, 29, 126) in a label, and with ├
        // in a text: each written as itself. The END's link counts the 14
        // bytes from the label: 2 registers.
        RoundTrip{"EveryCalculatorCharacter",
                  bytes({0xC0, 0x00, 0xF5, 0x00, 0x0C, 0x0D, 0x1D, 0x7E, 0xF5, 0x0C, 0x0D, 0x1D,
                         0x7E, 0x7F, 0xC0, 0x02, 0x09}),
                  "  01 LBL \"\u03BC\u2280\u2260\u03A3\"\n  02 \"\u03BC\u2280\u2260\u03A3\u251C\"\n"
                  "  03 END\n"},
        RoundTrip{"JumpsBothWays", nineSteps,
                  "  01 LBL \"ABC\"\n  02 LBL 00\n  03 X<>Y\n  04 GTO 00\n  05 1/X\n"
                  "  06 LBL 00\n  07 SIN\n  08 GTO 00\n  09 END\n"},
        // LBL 01, GTO 01 back 3 bytes, XEQ 01 back 4, END.
        RoundTrip{"JumpsBack", bytes({0x02, 0xB2, 0xB0, 0xE8, 0x00, 0x81, 0xC0, 0x00, 0x09}),
                  "  01 LBL 01\n  02 GTO 01\n  03 XEQ 01\n  04 END\n"},
        // A lone CHS key, and bytes that stand for no step of their own.
        RoundTrip{"BytesWithoutSteps",
                  bytes({0xC0, 0x00, 0xF2, 0x00, 0x41, 0x1C, 0x1F, 0xAF, 0xC2, 0x01, 0x09}),
                  "  01 LBL \"A\"\n  02 @[28]\n  03 @[31]\n  04 @[175]\n  05 END\n"},
        // 5 CHS and 1.5 EEX 3 CHS as the calculator keeps them, the CHS
        // last; then a CHS between digits, which only the byte form holds.
        RoundTrip{"SignChangesAfterTheDigits",
                  bytes({0x15, 0x1C, 0x00, 0x11, 0x1A, 0x15, 0x1B, 0x13, 0x1C, 0x00, 0x15, 0x1C,
                         0x15, 0xC0, 0x00, 0x09}),
                  "  01 5-\n  02 1.5 E3-\n  03 @[21,28,21]\n  04 END\n"},
        // Jumps whose labels the program lacks, as the calculator holds
        // them before it has run them: distance 0.
        RoundTrip{"JumpsWithoutLabel",
                  bytes({0xB6, 0x00, 0xD0, 0x00, 0x14, 0xE0, 0x00, 0x0C, 0xC0, 0x00, 0x09}),
                  "  01 GTO 05\n  02 GTO 20\n  03 XEQ 12\n  04 END\n"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Quenlo, RpnTextThatWouldNotReadBackIsRefused) {
  // LBL "A" assigned to a key (byte 0x15): its text leaves the key out.
  dir_.write("keyed.raw", bytes({0xC0, 0x00, 0xF2, 0x15, 0x41, 0xCA, 0x00, 0x09}));
  expectOutcome(quenlo({"--rpn-output", "keyed.raw"}), "",
                "keyed.raw:1: this step has no RPN text that reads back as it: LBL \"A\"\n"
                "Terminating due to errors\n",
                1);
  EXPECT_FALSE(fs::exists(dir_ / "keyed.rpn"));
}

// The RPN text of prog.raw would land on prog.rpn, usually the program's
// hand-written source: only -o replaces an existing file.
TEST_F(Quenlo, RpnTextReplacesAnExistingFileOnlyWhenOutputFileNamesIt) {
  dir_.write("prog.raw", sixSteps);
  dir_.write("prog.rpn", "LBL \"ABCD\" ; by hand\n");
  fs::permissions(dir_ / "prog.rpn", fs::perms::owner_read | fs::perms::owner_write);
  const auto before = dir_.snapshot();
  expectOutcome(quenlo({"--rpn-output", "prog.raw"}), "",
                fatalError("prog.rpn already exists; quenlo replaces it only when -o names it"), 1);
  EXPECT_EQ(dir_.snapshot(), before);

  expectOutcome(quenlo({"--rpn-output", "-o", "other.rpn", "prog.raw"}), "", "", 0);
  EXPECT_EQ(dir_.read("other.rpn"), sixLines);
  EXPECT_EQ(dir_.read("prog.rpn"), before.at("prog.rpn"));

  expectOutcome(quenlo({"--rpn-output", "-o", "prog.rpn", "prog.raw"}), "", "", 0);
  EXPECT_EQ(dir_.read("prog.rpn"), sixLines);
  EXPECT_EQ(fs::status(dir_ / "prog.rpn").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Quenlo, NumberedJumpsOfRawProgramsShowTheirLabels) {
  // LBL 01, GTO 01, XEQ 01 with distances that do not reach the label, END.
  dir_.write("jumps.raw", bytes({0x02, 0xB2, 0x30, 0xE0, 0x00, 0x01, 0xC0, 0x00, 0x2F}));
  expectOutcome(quenlo({"--rpn-output", "jumps.raw"}), "", "", 0);
  EXPECT_EQ(dir_.read("jumps.rpn"), "  01 LBL 01\n  02 GTO 01\n  03 XEQ 01\n  04 END\n");
}

TEST_F(Quenlo, NullStepsOutsideNumbersAreDropped) {
  // A null before the first step, LBL 01, a null, STO 05, END, a null.
  dir_.write("nulls.raw", bytes({0x00, 0x02, 0x00, 0x35, 0xC0, 0x00, 0x2F, 0x00}));
  expectOutcome(quenlo({"--rpn-output", "nulls.raw"}), "", "", 0);
  EXPECT_EQ(dir_.read("nulls.rpn"), "  01 LBL 01\n  02 STO 05\n  03 END\n");
}

// The arguments of a run on `input`: the options, then the input.
std::vector<std::string> argumentsOn(std::vector<std::string> options, const std::string& input) {
  options.push_back(input);
  return options;
}

struct NameCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string output;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name << ": " << commandLine("quenlo", argumentsOn(c.args, c.input)) << " writes "
      << c.output;
}

class QuenloOutputNames : public Quenlo, public ::testing::WithParamInterface<NameCase> {};

TEST_P(QuenloOutputNames, OutputLandsUnderItsName) {
  const NameCase& c = GetParam();
  dir_.write(c.input, sixSteps);
  expectOutcome(quenlo(argumentsOn(c.args, c.input)), "", "", 0);
  Files files = dir_.snapshot();
  files.erase(c.input);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, QuenloOutputNames,
    ::testing::Values(
        NameCase{"ObjectInCurrentDirectory", {}, "src/prog.raw", "prog.o"},
        NameCase{"ObjectWhereOutputFileSays", {"-o", "src/x.obj"}, "src/prog.raw", "src/x.obj"},
        NameCase{"RpnTextInCurrentDirectory", {"--rpn-output"}, "src/prog.raw", "prog.rpn"},
        NameCase{
            "RpnTextWhereOutputFileSays", {"--rpn-output", "-o", "x.txt"}, "prog.RAW", "x.txt"},
        NameCase{"RpnTextWinsOverRaw", {"--raw-output", "--rpn-output"}, "prog.raw", "prog.rpn"},
        NameCase{"ObjectOfUpperCaseRaw", {}, "PROG.Raw", "PROG.o"}),
    [](const auto& info) { return info.param.name; });

struct FailureCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string content;
  // The report, when the table fixes it.
  std::optional<std::string> err;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name << ": " << commandLine("quenlo", argumentsOn(c.args, c.input));
}

class QuenloFailures : public Quenlo, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(QuenloFailures, ReportEndsTheRunAndKeepsEveryFile) {
  const FailureCase& c = GetParam();
  dir_.write(c.input, c.content);
  // Files with the names of every output, from an earlier run.
  for (const std::string name : {"prog.o", "prog.lst", "prog.rpn", "prog.raw"})
    if (name != c.input)
      dir_.write(name, "earlier " + name);
  const auto before = dir_.snapshot();
  const Outcome outcome = quenlo(argumentsOn(c.args, c.input));
  EXPECT_EQ(outcome.out, "");
  if (c.err) {
    EXPECT_EQ(outcome.err, *c.err);
  }
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(dir_.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, QuenloFailures,
    ::testing::Values(
        FailureCase{"RpnTextNeedsRaw",
                    {"--rpn-output"},
                    "prog.rpn",
                    "LBL 01\n",
                    fatalError("expecting a .raw file as input")},
        FailureCase{"RawOutputRefusesRaw",
                    {"--raw-output"},
                    "prog.raw",
                    sixSteps,
                    fatalError("not expecting a .raw file as input when doing .raw output")},
        FailureCase{"EmptyRawHasNoEnd",
                    {},
                    "prog.raw",
                    "",
                    "missing END instruction\nTerminating due to errors\n"},
        FailureCase{"RawWithoutEnd",
                    {"--rpn-output"},
                    "prog.raw",
                    bytes({0x02, 0x84}),
                    "missing END instruction\nTerminating due to errors\n"},
        FailureCase{"StepAfterEnd",
                    {},
                    "prog.raw",
                    bytes({0xC0, 0x00, 0x2F, 0x84}),
                    "prog.raw:1:1: END instruction must be last instruction\n"
                    "Terminating due to errors\n"},
        FailureCase{"UndecodableRaw", {}, "prog.raw", bytes({0x1D, 0x41}), std::nullopt},
        FailureCase{"ObjectWouldReplaceInput",
                    {},
                    "prog.o",
                    "LBL 01\n",
                    fatalError("output file `prog.o' would overwrite the input file `prog.o'")},
        FailureCase{"OutputFileWouldReplaceInput",
                    {"-o", "prog.raw"},
                    "prog.raw",
                    sixSteps,
                    fatalError("output file `prog.raw' would overwrite the input file `prog.raw'")},
        FailureCase{
            "DuplicateGlobalLabel",
            {},
            "prog.raw",
            bytes({0xC0, 0x00, 0xF2, 0x00, 0x41, 0xC0, 0x00, 0xF2, 0x00, 0x41, 0xC0, 0x00, 0x2F}),
            std::nullopt},
        FailureCase{"ListedRunWithStepAfterEnd",
                    {"-l"},
                    "prog.raw",
                    bytes({0xC0, 0x00, 0x2F, 0x84}),
                    "prog.raw:1:1: END instruction must be last instruction\n"
                    "Terminating due to errors\n"},
        FailureCase{"ListFileWouldReplaceInput",
                    {"--list-file", "prog.raw"},
                    "prog.raw",
                    sixSteps,
                    fatalError("output file `prog.raw' would overwrite the input file `prog.raw'")},
        FailureCase{"GlobalLabelWithoutName",
                    {},
                    "prog.raw",
                    bytes({0xC0, 0x00, 0xF1, 0x00, 0xC0, 0x00, 0x2F}),
                    fatalError("prog.raw:1: global label without a name")}),
    [](const auto& info) { return info.param.name; });

struct NamedOutputCase {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  // The file written and what it holds; none for a refused run.
  std::optional<std::pair<std::string, std::string>> written;
  std::string err;
};

void PrintTo(const NamedOutputCase& c, std::ostream* os) {
  *os << c.name << ": " << commandLine("quenlo", argumentsOn(c.args, c.input));
}

class QuenloNamedOutputs : public Quenlo, public ::testing::WithParamInterface<NamedOutputCase> {};

// The raw and the RPN text modes write the file that -o names, and refuse a
// list file, which only the object has; a calculator's prog.raw that no
// option names stays as it was.
TEST_P(QuenloNamedOutputs, WriteTheNamedFileOrRefuseTheOption) {
  const NamedOutputCase& c = GetParam();
  dir_.write("prog.raw", sixSteps);
  dir_.write("prog.rpn", "LBL \"AB\"\nSTO 01\nEND\n");
  const auto before = dir_.snapshot();
  const Outcome outcome = quenlo(argumentsOn(c.args, c.input));
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.status, c.written ? 0 : 1);
  Files after = dir_.snapshot();
  if (c.written) {
    EXPECT_EQ(after[c.written->first], c.written->second);
    after.erase(c.written->first);
  }
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, QuenloNamedOutputs,
    ::testing::Values(
        // LBL "AB", STO 01, END as a calculator holds it in RAM.
        NamedOutputCase{"RawWhereOutputFileSays",
                        {"--raw-output", "-o", "new.raw"},
                        "prog.rpn",
                        std::pair{std::string("new.raw"), bytes({0xC0, 0x00, 0xF3, 0x00, 0x41, 0x42,
                                                                 0x31, 0xC0, 0x01, 0x09})},
                        ""},
        NamedOutputCase{"RawRefusesListing",
                        {"--raw-output", "-l"},
                        "prog.rpn",
                        std::nullopt,
                        fatalError("option -l does not apply with --raw-output")},
        NamedOutputCase{"RawRefusesNamedListing",
                        {"--raw-output", "--list-file", "new.lst"},
                        "prog.rpn",
                        std::nullopt,
                        fatalError("option --list-file does not apply with --raw-output")},
        NamedOutputCase{"RpnTextWhereOutputFileSays",
                        {"--rpn-output", "-o", "new.rpn"},
                        "prog.raw",
                        std::pair{std::string("new.rpn"), sixLines},
                        ""},
        NamedOutputCase{"RpnTextRefusesListing",
                        {"--rpn-output", "-l", "-o", "new.rpn"},
                        "prog.raw",
                        std::nullopt,
                        fatalError("option -l does not apply with --rpn-output")},
        NamedOutputCase{"RpnTextRefusesNamedListing",
                        {"--rpn-output", "--list-file", "new.lst", "-o", "new.rpn"},
                        "prog.raw",
                        std::nullopt,
                        fatalError("option --list-file does not apply with --rpn-output")}),
    [](const auto& info) { return info.param.name; });

TEST_F(Quenlo, UndecodableRawAndDuplicateLabelsNameTheirFault) {
  dir_.write("bad.raw", bytes({0x1D, 0x41}));
  const Outcome undecodable = quenlo({"bad.raw"});
  EXPECT_THAT(undecodable.err, ::testing::StartsWith("bad.raw: "));
  EXPECT_THAT(undecodable.err, ::testing::EndsWith("\nTerminating due to errors\n"));
  dir_.write("twice.raw",
             bytes({0xC0, 0x00, 0xF2, 0x00, 0x41, 0xC0, 0x00, 0xF2, 0x00, 0x41, 0xC0, 0x00, 0x2F}));
  const Outcome twice = quenlo({"twice.raw"});
  EXPECT_THAT(twice.err, ::testing::StartsWith("fatal error: "));
  EXPECT_THAT(twice.err, HasSubstr("A"));
  EXPECT_EQ(twice.status, 1);
}

TEST_F(Quenlo, MissingArgumentIsAUsageError) {
  const Outcome none = quenlo({});
  EXPECT_EQ(none.status, 1);
  EXPECT_THAT(none.err, HasSubstr("Usage: quenlo"));
  const Outcome missing = quenlo({"absent.raw"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("absent.raw"));
  EXPECT_THAT(missing.err, ::testing::EndsWith("Terminating due to errors\n"));
  EXPECT_TRUE(dir_.snapshot().empty());
}

TEST_F(Quenlo, ObjectHoldsFatRpnSectionsSymbolsAndXromCalls) {
  dir_.write("calls.raw", callingProgram);
  expectOutcome(quenlo({"calls.raw"}), "", "", 0);
  const std::string elf = report("/usr/bin/readelf", {"-h", "-S", "-s", "-r", "-W"}, "calls.o");
  EXPECT_THAT(elf, Not(HasSubstr("arning")));
  EXPECT_THAT(elf, Not(HasSubstr("readelf:")));
  EXPECT_THAT(elf, ContainsRegex("Type: +REL \\(Relocatable file\\)"));
  EXPECT_THAT(elf, ContainsRegex("Machine: +<unknown>: 0x4159"));
  // FAT: one entry of two 16-bit words; RPN: the COPY header and 13
  // program bytes (the calls take two each).
  EXPECT_THAT(elf, ContainsRegex("\\] FAT +PROGBITS +00000000 [0-9a-f]+ 000004 00 +AX "));
  EXPECT_THAT(elf, ContainsRegex("\\] RPN +PROGBITS +00000000 [0-9a-f]+ 00001e 00 +AX "));
  EXPECT_THAT(elf, ContainsRegex("\\] \\.debug_info +PROGBITS "));
  EXPECT_THAT(elf, ContainsRegex("NOTYPE +GLOBAL +DEFAULT +[0-9]+ FAT entry: AB\n"));
  EXPECT_THAT(elf, ContainsRegex("NOTYPE +GLOBAL +DEFAULT +UND FAT entry: CD\n"));
  EXPECT_THAT(elf, ContainsRegex("00000002 +0 NOTYPE +LOCAL +DEFAULT +[0-9]+ AB\n"));
  // The FAT entry (relocation 1) on AB; the calls (relocation 13) at the
  // words 8 and 10 of RPN.
  EXPECT_THAT(elf, ContainsRegex("00000000 +[0-9a-f]+01 .* AB \\+ 0"));
  EXPECT_THAT(elf, ContainsRegex("00000010 +[0-9a-f]+0d .* FAT entry: CD \\+ 0"));
  EXPECT_THAT(elf, ContainsRegex("00000014 +[0-9a-f]+0d .* FAT entry: AB \\+ 0"));

  const std::string dwarf = report("/usr/bin/objdump", {"--dwarf=info"}, "calls.o");
  EXPECT_THAT(dwarf, HasSubstr("DW_TAG_compile_unit"));
  EXPECT_THAT(dwarf, ContainsRegex("DW_AT_name +: calls.raw\n"));
  EXPECT_THAT(dwarf, ContainsRegex("DW_AT_language +: 32896"));
  EXPECT_THAT(dwarf, ContainsRegex("DW_AT_producer +: Vornale RPN compiler for Hewlett-Packard "
                                   "Nut version [0-9.]+\n"));
  EXPECT_THAT(dwarf, ContainsRegex("DW_AT_comp_dir +: " + dir_.path().string() + "\n"));
  EXPECT_THAT(dwarf, Not(HasSubstr("arning")));
}

// Without a header the listing is the FAT and RPN sections and the size
// summary: the address, the words (three hexadecimal digits each, two to a
// line, dots for words the linker fills in), then the step's text from
// column 25; no source lines.
TEST_F(Quenlo, ListFileShowsTheModuleWordsOfEveryStep) {
  dir_.write("src/calls.raw", callingProgram);
  expectOutcome(quenlo({"-l", "--no-list-header", "src/calls.raw"}), "", "", 0);
  const std::string at25(20, ' ');
  EXPECT_EQ(dir_.read("calls.lst"), "0000" + at25 +
                                        ".section FAT\n"
                                        "0000 ......" +
                                        std::string(13, ' ') +
                                        ".fatrpn AB\n"
                                        "0000" +
                                        at25 +
                                        ".section RPN\n"
                                        // The COPY header: 2 registers, 6 bytes in the last one.
                                        "0000 002260" +
                                        std::string(13, ' ') +
                                        ";; COPY header\n"
                                        "0002 1c8000" +
                                        std::string(13, ' ') +
                                        "  01 LBL \"AB\"\n"
                                        "0004 0f3000\n"
                                        "0006 041042\n"
                                        "0008 ......" +
                                        std::string(13, ' ') +
                                        "  02 XROM \"CD\"\n"
                                        "000a ......" +
                                        std::string(13, ' ') +
                                        "  03 XROM \"AB\"\n"
                                        "000c 1c6001" +
                                        std::string(13, ' ') +
                                        "  04 END\n"
                                        "000e 22f\n"
                                        "\n"
                                        "##########################\n"
                                        "#                        #\n"
                                        "# Memory sizes (decimal) #\n"
                                        "#                        #\n"
                                        "##########################\n"
                                        "\n"
                                        "Executable  (Text): 17 words\n");
  EXPECT_TRUE(dir_.exists("calls.o"));
}

TEST_F(Quenlo, ListFileHeaderNamesTheCompilerAndItsCommandLine) {
  dir_.write("calls.raw", callingProgram);
  fs::create_directories(dir_ / "obj");
  fs::create_directories(dir_ / "out");
  expectOutcome(quenlo({"-l", "-o", "obj/c.o", "calls.raw"}), "", "", 0);
  EXPECT_TRUE(dir_.exists("obj/c.o"));
  const std::string listing = dir_.read("calls.lst");
  EXPECT_THAT(listing, ContainsRegex("^#{79}\n# {77}#\n# Vornale RPN compiler for Hewlett-Packard "
                                     "Nut +version [0-9.]+ #\n# +[0-9]{2}/[A-Z][a-z]{2}/[0-9]{4}  "
                                     "[0-9]{2}:[0-9]{2}:[0-9]{2} #\n# Command line: -l -o obj/c.o "
                                     "calls.raw +#\n"));
  EXPECT_THAT(listing, HasSubstr("0000" + std::string(20, ' ') + ".section FAT\n"));

  expectOutcome(quenlo({"--list-file", "out/named.txt", "calls.raw"}), "", "", 0);
  EXPECT_THAT(dir_.read("out/named.txt"), HasSubstr("  04 END\n"));
  // The object alone, by the option or without it, writes no list file.
  fs::remove(dir_ / "calls.lst");
  expectOutcome(quenlo({"calls.raw"}), "", "", 0);
  EXPECT_FALSE(dir_.exists("calls.lst"));
}

TEST_F(Quenlo, ListFileAndObjectMayNotBeOneFile) {
  dir_.write("calls.raw", callingProgram);
  expectOutcome(quenlo({"--list-file", "x.o", "-o", "x.o", "calls.raw"}), "",
                fatalError("output file `x.o' would overwrite the output file `x.o'"), 1);
  EXPECT_EQ(dir_.snapshot().size(), 1u);
}

TEST_F(Quenlo, KeptXeqAndNoFatLeaveFatToOthers) {
  dir_.write("calls.raw", callingProgram);
  expectOutcome(quenlo({"--no-fat", "--xeq-from-rom", "CD", "--prefix-labels", "p_", "calls.raw"}),
                "", "", 0);
  const std::string elf = report("/usr/bin/readelf", {"-S", "-s", "-r", "-W"}, "calls.o");
  EXPECT_THAT(elf, Not(HasSubstr("] FAT ")));
  EXPECT_THAT(elf, ContainsRegex("NOTYPE +GLOBAL +DEFAULT +[0-9]+ p_AB\n"));
  EXPECT_THAT(elf, ContainsRegex("NOTYPE +GLOBAL +DEFAULT +UND FAT entry: AB\n"));
  EXPECT_THAT(elf, Not(HasSubstr("FAT entry: CD")));
  EXPECT_THAT(elf, HasSubstr("FAT entry: AB + 0"));
}

struct RawCase {
  std::string name;
  std::string source;
  std::string raw;
};

void PrintTo(const RawCase& c, std::ostream* os) {
  *os << c.name << ": quenlo --raw-output prog.rpn";
}

class QuenloRawOutput : public Quenlo, public ::testing::WithParamInterface<RawCase> {};

std::string repeated(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += line;
  return out;
}

TEST_P(QuenloRawOutput, SourceBecomesTheProgramBytes) {
  dir_.write("prog.rpn", GetParam().source);
  expectOutcome(quenlo({"--raw-output", "prog.rpn"}), "", "", 0);
  EXPECT_EQ(dir_.read("prog.raw"), GetParam().raw);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, QuenloRawOutput,
    ::testing::Values(
        // The first global label ends the chain (link 0); the END's link
        // counts the 7 bytes from it: one register and no bytes.
        RawCase{"ChainOfLabelAndEnd", "LBL \"AB\"\nSTO 01\nEND\n",
                bytes({0xC0, 0x00, 0xF3, 0x00, 0x41, 0x42, 0x31, 0xC0, 0x01, 0x09})},
        // The END's link: 5 bytes and no register.
        RawCase{"ChainOfShortLabel", "LBL \"A\"\nEND\n",
                bytes({0xC0, 0x00, 0xF2, 0x00, 0x41, 0xCA, 0x00, 0x09})},
        // Two numbers in a row get a null step between them; the END,
        // first of the chain, ends it.
        RawCase{"NumbersSeparated", "1\n2\nEND\n", bytes({0x11, 0x00, 0x12, 0xC0, 0x00, 0x09})},
        // GTO 05 over 100 bytes forward: the short form with 0x2E (2 bytes,
        // 14 registers).
        RawCase{"ForwardShortJump", "GTO 05\n" + repeated("STOP\n", 100) + "LBL 05\nEND\n",
                bytes({0xB6, 0x2E}) + std::string(100, '\x84') + bytes({0x06, 0xC0, 0x00, 0x09})},
        // GTO 01 twelve bytes back in RAM: 0x51 with bit 7 for the jump
        // towards the start.
        RawCase{"BackwardShortJump", "LBL 01\n" + repeated("STOP\n", 9) + "GTO 01\nEND\n",
                bytes({0x02}) + std::string(9, '\x84') + bytes({0xB2, 0xD1, 0xC0, 0x00, 0x09})},
        // The label of the codes 127 and 65 as a byte list and as a text;
        // the END's link: 6 bytes, no register.
        RawCase{"AppendCharacterLabelAsBytes", "LBL [127,65]\nEND\n",
                bytes({0xC0, 0x00, 0xF3, 0x00, 0x7F, 0x41, 0xCC, 0x00, 0x09})},
        RawCase{"AppendCharacterLabelAsText", "LBL \"\u251CA\"\nEND\n",
                bytes({0xC0, 0x00, 0xF3, 0x00, 0x7F, 0x41, 0xCC, 0x00, 0x09})},
        RawCase{"CalculatorBytesOfJumpsAndChain",
                "LBL \"ABC\"\nLBL 00\nX<>Y\nGTO 00\n1/X\nLBL 00\nSIN\nGTO 00\nEND\n", nineSteps}),
    [](const auto& info) { return info.param.name; });

TEST_F(Quenlo, SourceErrorsEndTheRunBeforeAnyOutput) {
  dir_.write("prog.o", "earlier");
  dir_.write("prog.rpn", "LBL 01\n");
  expectOutcome(quenlo({"prog.rpn"}), "", "missing END instruction\nTerminating due to errors\n",
                1);
  dir_.write("local.rpn", ".local F\nF\nEND\n");
  const Outcome ram = quenlo({"--raw-output", "local.rpn"});
  EXPECT_EQ(ram.status, 1);
  EXPECT_EQ(ram.err, "local.rpn:2:1: program uses '.local' directive and must be in ROM\n"
                     "Terminating due to errors\n");
  EXPECT_EQ(dir_.read("prog.o"), "earlier");
  EXPECT_EQ(dir_.snapshot().size(), 3u);
}

TEST_F(Quenlo, MessagesAboutAStepStandAtItsPosition) {
  // The source of pos.rpn, and the first line of standard error.
  const std::pair<std::string, std::string> cases[] = {
      // A name that calls nothing, at its literal, not after the white space
      // behind it.
      {"LBL \"U\"\nXROM \"ZZZ\"\n1\nEND\n", "pos.rpn:2:6: unknown XROM label: ZZZ"},
      {"LBL \"U\"\n  XROM \"ZZZ\" ; no such function\n\nEND\n",
       "pos.rpn:2:8: unknown XROM label: ZZZ"},
      // A control code of the name is shown as the listing writes it.
      {"LBL \"U\"\nXROM [1,65]\n1\nEND\n", "pos.rpn:2:6: unknown XROM label: \"\\SOHA\""},
      // A jump to a missing label, at the jump; comments and empty lines
      // count, line numbers are skipped.
      {"LBL \"U\"\nGTO 07\nEND\n", "pos.rpn:2:1: unable find matching label(s) for: GTO 07"},
      {"; a comment\n\nLBL \"U\"\n   XEQ C\nEND\n",
       "pos.rpn:4:4: unable find matching label(s) for: XEQ C"},
      {"01 LBL \"U\"\n02 GTO 07\n03 END\n",
       "pos.rpn:2:4: unable find matching label(s) for: GTO 07"},
      // After #line N the next line is N, also where a comment runs the
      // directive on over two lines.
      {"LBL \"U\"\n#line 10 /* a\nb */\n3\nGTO 07\nEND\n",
       "pos.rpn:11:1: unable find matching label(s) for: GTO 07"},
      // The line gcc gives a step after groups left out, empty macros and
      // directives over several lines; a line marker of its own names the
      // file and line of the next line.
      {"#define E\nLBL \"U\"\n#if 0\n\n\n\n\n\n\n\n\n\n#endif\nE\n#line 13 /* x\n z */\n1\n"
       "GTO 07\nEND\n",
       "pos.rpn:14:1: unable find matching label(s) for: GTO 07"},
      {"/* c */ #line 12\nLBL \"U\" /* a\n b */\n\n\n\n\n\n\n\nSTO 01 /* a\n b */\n"
       "/* a\n b */ RCL 01\n#line 21 // c\n#line 250 /* x\n z */\nSTO 02\nRCL 02\nGTO 07\nEND\n",
       "pos.rpn:252:1: unable find matching label(s) for: GTO 07"},
      {"LBL \"U\"\n#include \"two.rpn\"\nEND\n",
       "./two.rpn:7:1: unable find matching label(s) for: GTO 07"},
      {"LBL \"U\"\n# 500 \"other.rpn\"\nGTO 07\nEND\n",
       "other.rpn:500:1: unable find matching label(s) for: GTO 07"},
      // The preprocessor's own messages stand where a line directive puts
      // them too, as gcc's do.
      {"LBL \"U\"\n#line 40 \"x.rpn\"\n#error stop\nEND\n", "x.rpn:40:2: error: stop"},
      {"LBL \"U\"\n#line 40\n#error stop\nEND\n", "pos.rpn:40:2: error: stop"},
      {"LBL \"U\"\n#line 40 \"x.rpn\"\n#warning hi\nGTO 07\nEND\n", "x.rpn:40:2: warning: hi"},
      {"LBL \"U\"\n#line 40\n#warning hi\nGTO 07\nEND\n", "pos.rpn:40:2: warning: hi"},
      {"LBL \"U\"\n#line 40 \"x.rpn\"\n#include \"nosuch.rpn\"\nEND\n",
       "x.rpn:40:10: fatal error: 'nosuch.rpn' file not found"},
      {"LBL \"U\"\n#line 40\n#include \"nosuch.rpn\"\nEND\n",
       "pos.rpn:40:10: fatal error: 'nosuch.rpn' file not found"},
      {"LBL \"U\"\n#line 40 \"x.rpn\"\n#if 1 +\n#endif\nEND\n",
       "x.rpn:40:8: error: expected value in expression"},
      {"LBL \"U\"\n#line 40\n#if 1 +\n#endif\nEND\n",
       "pos.rpn:40:8: error: expected value in expression"},
      {"LBL \"U\"\n#line 40 \"x.rpn\" /* a\n b */\n#error stop\nEND\n", "x.rpn:40:2: error: stop"},
      // A line directive whose lines would pass the largest line number is
      // refused at the line it starts on, however many lines it runs over
      // and whatever lines before it the preprocessor leaves out.
      {"LBL \"U\"\n\n\n#line 4294967295 /* a\n b */\nSTO 01\nSTO 02\nEND\n",
       "pos.rpn:4:1: line number out of range in line marker: 4294967295: the lines after it "
       "pass line 4294967295"},
      {"LBL \"U\"\n#if 0\n\n\n\n\n\n\n\n\n\n#endif\n#line \\\n 4294967295\nSTO 01\nSTO 02\nEND\n",
       "pos.rpn:13:1: line number out of range in line marker: 4294967295: the lines after it "
       "pass line 4294967295"},
      {"LBL \"U\"\n#line 100 \"o.rpn\"\n\n\n#line 4294967295 /* a\n b */\nSTO 01\nSTO 02\nEND\n",
       "o.rpn:102:1: line number out of range in line marker: 4294967295: the lines after it "
       "pass line 4294967295"},
      // In an included file as in the main one, after lines the
      // preprocessor leaves out, by a macro, and however the text goes on:
      // a group left out far enough for the preprocessor to mark the line
      // after it, an include, a later directive; the lines it numbers are
      // those of its file to the end.
      {"LBL \"U\"\n#include \"if0.rpn\"\nEND\n",
       "./if0.rpn:4:1: line number out of range in line marker: 4294967295: the lines after it "
       "pass line 4294967295"},
      {"LBL \"U\"\n#include \"zero.rpn\"\nEND\n",
       "./zero.rpn:3:1: line number out of range in line marker: 0"},
      {"LBL \"U\"\n#line 4294967295\n#if 0\n" + std::string(9, '\n') + "#endif\nEND\n",
       "pos.rpn:2:1: line number out of range in line marker: 4294967295: the lines after it "
       "pass line 4294967295"},
      {"LBL \"U\"\n#include \"skip.rpn\"\nEND\n",
       "./skip.rpn:2:1: line number out of range in line marker: 4294967295: the lines after it "
       "pass line 4294967295"},
      {"LBL \"U\"\n#line 4294967294\n#include \"two.rpn\"\nSTO 01\nEND\n",
       "pos.rpn:2:1: line number out of range in line marker: 4294967294: the lines after it "
       "pass line 4294967295"},
      {"LBL \"U\"\n#line 4294967294\nSTO 01\n#line 1\nEND\n",
       "pos.rpn:2:1: line number out of range in line marker: 4294967294: the lines after it "
       "pass line 4294967295"},
      // A label number the calculator has not: out of range, at the number.
      {"LBL \"U\"\nGTO 100\nEND\n", "pos.rpn:2:5: label number out of range (00 to 99): 100"},
      {"LBL \"U\"\nLBL 100\nXEQ 100\nEND\n",
       "pos.rpn:2:5: label number out of range (00 to 99): 100"},
      // An operand that is wrong, at its word on the step's line, however
      // many empty lines and comments follow it.
      {"LBL \"U\"\nSTO x\n\n; note\nRCL 01\nEND\n", "pos.rpn:2:5: unexpected register: x"},
      {"LBL \"U\"\nRCL\n\n; note\n",
       "pos.rpn:2:4: unexpected end of input, expecting \"ind\" or integer"},
      // Digits run on by other text, at that text.
      {"LBL \"U\"\nGTO 1E\n\n; note\nEND\n",
       "pos.rpn:2:6: unexpected 'E', expecting end of operand or the rest of integer"},
      {"LBL \"U\"\nSTO 1+ ; note\nEND\n",
       "pos.rpn:2:6: unexpected '+', expecting end of operand or the rest of integer"},
      // An END before the last step, at that END.
      {"LBL \"U\"\nEND\nSTO 01\nEND\n", "pos.rpn:2:1: END instruction must be last instruction"},
      // A step of an included file stands in that file, named as the
      // preprocessor found it.
      {"#include \"inc.rpn\"\nEND\n", "./inc.rpn:2:1: unable find matching label(s) for: GTO 05"},
      {"#include \"bad.rpn\"\nEND\n", "./bad.rpn:2:5: unexpected register: x"},
  };
  dir_.write("inc.rpn", "LBL \"U\"\nGTO 05\n");
  dir_.write("bad.rpn", "LBL \"U\"\nRCL x\n\n; note\n");
  dir_.write("two.rpn", "STO 01\n#line 6 /* x\n */\nRCL 01\nGTO 07\n");
  dir_.write("if0.rpn", "STO 01\n#if 0\n#endif\n#line 4294967295\nSTO 02\nSTO 03\n");
  dir_.write("zero.rpn", "STO 01\n#define M 0\n#line M\nSTO 02\n");
  dir_.write("skip.rpn",
             "STO 01\n#line 4294967295\n#if 0\n" + std::string(9, '\n') + "#endif\nSTO 02\n");
  for (const auto& [source, first] : cases) {
    SCOPED_TRACE(source);
    dir_.write("pos.rpn", source);
    const Outcome outcome = quenlo({"pos.rpn"});
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), first);
    EXPECT_EQ(outcome.status, 1);
  }
  // A parse error's message is one line too.
  dir_.write("pos.rpn", "LBL \"U\"\nXROM \"ZZZ\"\nEND\n");
  expectOutcome(quenlo({"pos.rpn"}), "",
                "pos.rpn:2:6: unknown XROM label: ZZZ\nTerminating due to errors\n", 1);
  // One line for each missing label, at its first jump.
  dir_.write("pos.rpn", "LBL \"U\"\nGTO 07\nXEQ C\nGTO 07\nEND\n");
  expectOutcome(quenlo({"pos.rpn"}), "",
                "pos.rpn:2:1: unable find matching label(s) for: GTO 07\n"
                "pos.rpn:3:1: unable find matching label(s) for: XEQ C\n"
                "Terminating due to errors\n",
                1);
  EXPECT_FALSE(dir_.exists("pos.o"));
}

// A line directive whose lines pass the largest line number is refused at
// its line whatever step stands before it: one with or without an operand,
// an imported function, a label, a text, a step whose line ends in a
// comment, a numbered line, a step from a macro or an included file; with
// the directive or the preprocessor's own marker, for an object, a listing
// and a raw program alike, and nothing is written.
TEST_F(Quenlo, ALineDirectivePastTheLastLineIsRefusedWhateverStepStandsBeforeIt) {
  dir_.write("MOD1.modexport", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<XROM Title=\"MOD1\">\n"
                               "  <Key Label=\"DEMO\" Kind=\"MCODE\"/>\n"
                               "  <Entry i=\"5\" j=\"0\"/>\n"
                               "</XROM>\n");
  const struct {
    std::string before;
    std::string place; // where the directive stands
  } steps[] = {
      {"1", "pos.rpn:2"},
      {"CHS", "pos.rpn:2"},
      {"ENTER", "pos.rpn:2"},
      {"TONE", "pos.rpn:2"},
      {"SIN", "pos.rpn:2"},
      {".import MOD1\nDEMO", "pos.rpn:3"},
      {"LBL \"A\"", "pos.rpn:2"},
      {"LBL \"A\"\nCHS", "pos.rpn:3"},
      {"XEQ \"A\"", "pos.rpn:2"},
      {"XEQ", "pos.rpn:2"},
      {"STO 01", "pos.rpn:2"},
      {"\"ABC\"", "pos.rpn:2"},
      {">\"A B\"", "pos.rpn:2"},
      {"@[1,2]", "pos.rpn:2"},
      {"CHS ; a comment", "pos.rpn:2"},
      {"ENTER ENTER", "pos.rpn:2"},
      {"01 CHS", "pos.rpn:2"},
      {"#define N CHS\nN", "pos.rpn:3"},
      {"#include \"inc.rpn\"", "./inc.rpn:2"},
  };
  const std::string refusal = ":1: line number out of range in line marker: 4294967295: the lines "
                              "after it pass line 4294967295\nTerminating due to errors\n";
  for (const std::string directive : {"#line 4294967295", "# 4294967295 \"pos.rpn\""}) {
    dir_.write("inc.rpn", "CHS\n" + directive + "\n1\n2\n");
    for (const auto& step : steps) {
      const bool included = step.before.starts_with("#include");
      const std::string rest = step.before.starts_with("01 ") ? "02 1\n03 END\n" : "1\nEND\n";
      const std::string source = included ? "LBL \"A\"\n" + step.before + "\nEND\n"
                                          : step.before + "\n" + directive + "\n" + rest;
      dir_.write("pos.rpn", source);
      for (const std::vector<std::string> options :
           {std::vector<std::string>{}, {"-l"}, {"--raw-output"}}) {
        SCOPED_TRACE(source + (options.empty() ? "" : " with " + options.front()));
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-I", ".", "pos.rpn"});
        expectOutcome(quenlo(args), "", step.place + refusal, 1);
        EXPECT_EQ(dir_.snapshot().size(), 3u);
      }
    }
  }
}

TEST_F(Quenlo, ModuleSourceSeesTheModuleMacro) {
  dir_.write("prog.rpn", "#ifdef __VORNALE_RAM_USE__\nLBL 01\n#endif\n"
                         "#ifdef __VORNALE_MODULE_USE__\nLBL 02\n#endif\nEND\n");
  expectOutcome(quenlo({"--raw-output", "prog.rpn"}), "", "", 0);
  EXPECT_EQ(dir_.read("prog.raw"), bytes({0x02, 0xC0, 0x00, 0x09}));
  expectOutcome(quenlo({"prog.rpn"}), "", "", 0);
  // The COPY header 1, 0x240, then LBL 02 as 0x103.
  EXPECT_THAT(report("/usr/bin/readelf", {"-x", "RPN"}, "prog.o"), HasSubstr("00010240 0103"));
}

// A module built by the module tool exports DEMO and HI as XROM 5,0 and
// 5,1; a program that imports its export file calls them by name.
TEST_F(Quenlo, ImportedModuleFunctionsCompileToTheirXromNumbers) {
  dir_.write("game.moddesc", description("MOD1", {"MAIN"}));
  dir_.write("main.rom", romBytes(fatPage()));
  expectOutcome(dir_.run("pendra", {"game.moddesc", "main.rom"}), "", "", 0);
  fs::remove(dir_ / "game.moddesc");
  ASSERT_EQ(dir_.run("pendra", {"game.mod"}).status, 0);
  ASSERT_TRUE(fs::exists(dir_ / "game.modexport"));
  dir_.write("src/prog.rpn", ".import game\nLBL \"T\"\nDEMO\nHI\nEND\n");
  // The export file is found in the include directory.
  expectOutcome(quenlo({"--raw-output", "-I", dir_.path().string(), "src/prog.rpn"}), "", "", 0);
  // The label ends the chain; the END's link is 2 bytes and 1 register.
  EXPECT_EQ(dir_.read("prog.raw"),
            bytes({0xC0, 0x00, 0xF2, 0x00, 0x54, 0xA1, 0x40, 0xA1, 0x41, 0xC4, 0x01, 0x09}));
  expectOutcome(quenlo({"-I", dir_.path().string(), "src/prog.rpn"}), "", "", 0);
  const std::string rpn = report("/usr/bin/readelf", {"-x", "RPN"}, "prog.o");
  // The words 0x1A1 0x040 0x1A1 0x041, four bytes to a group.
  EXPECT_THAT(rpn, HasSubstr("005401a1 ...P"));
  EXPECT_THAT(rpn, HasSubstr("004001a1 004101c4"));
}

// Labels of only "+" or "-", which assembly source takes for anonymous
// labels, are global labels like any other in an object: each has its FAT
// entry and its label symbol, which the entry refers to.
TEST_F(Quenlo, PlusAndMinusLabelsCompileToObjects) {
  for (const std::string name : {"+", "-", "++", "--", "+++", "+-"}) {
    dir_.write("pm.rpn", "LBL \"" + name + "\"\nXEQ \"" + name + "\"\nEND\n");
    expectOutcome(quenlo({"pm.rpn"}), "", "", 0);
    const std::string elf = report("/usr/bin/readelf", {"-s", "-r", "-W"}, "pm.o");
    // The FAT section is section 2, the RPN section 3.
    EXPECT_THAT(elf, HasSubstr("GLOBAL DEFAULT    2 FAT entry: " + name + "\n")) << name;
    EXPECT_THAT(elf, HasSubstr("LOCAL  DEFAULT    3 " + name + "\n")) << name;
    fs::remove(dir_ / "pm.o");
  }
}

// The listing shows each label as the source writes it, in its step and
// in its FAT entry, the calculator's own characters as themselves.
TEST_F(Quenlo, ListingShowsLabelsInTheCalculatorsCharacters) {
  dir_.write("cc.rpn", "LBL \"\u251CA\"\nLBL \"\u03A3X\"\nLBL \"\u03BC\"\nLBL \"+\"\nEND\n");
  expectOutcome(quenlo({"-l", "--no-list-header", "cc.rpn"}), "", "", 0);
  const std::string listing = dir_.read("cc.lst");
  for (const std::string line :
       {".fatrpn `\u251CA`\n", ".fatrpn \u03A3X\n", ".fatrpn \u03BC\n", ".fatrpn `+`\n",
        "01 LBL \"\u251CA\"\n", "02 LBL \"\u03A3X\"\n", "03 LBL \"\u03BC\"\n", "04 LBL \"+\"\n"})
    EXPECT_THAT(listing, HasSubstr(line));
}

// The global symbols of an object: each name after the section index.
std::vector<std::string> globalSymbols(const std::string& readelf, const std::string& prefix) {
  std::vector<std::string> names;
  std::istringstream lines(readelf);
  const std::regex global(" GLOBAL +DEFAULT +[0-9]+ " + prefix + "(.*)$");
  for (std::string line; std::getline(lines, line);)
    if (std::smatch m; std::regex_search(line, m, global))
      names.push_back(m[1]);
  std::ranges::sort(names);
  return names;
}

// Every FAT name the listing shows reads back as the label it is: a code
// written as an escape before a digit, a backslash before an escape or a
// letter, a "//" or "/*" that the preprocessor would take for a comment, a
// run of blanks that it would make one.
// gorvel reads the names back into symbols with the labels' bytes, the
// names of quenlo's FAT entries.
TEST_F(Quenlo, ListingShowsFatNamesThatReadBackAsTheirLabels) {
  dir_.write("fat.rpn", "LBL [26,48]\nLBL [92,5]\nLBL [1,55,56]\nLBL [92,110]\nLBL [9,49]\n"
                        "LBL [47,47,42]\nLBL [65,32,32]\nEND\n");
  expectOutcome(quenlo({"-l", "--no-list-header", "fat.rpn"}), "", "", 0);
  const std::vector<std::string> names = {"`\\0320`", "`\\\\\\005`",   "`\\00178`", "`\\\\n`",
                                          "`\\t1`",   "`/\\057\\052`", "`A \\040`"};
  const std::string listing = dir_.read("fat.lst");
  std::string source = " .public ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_THAT(listing, HasSubstr(" .fatrpn " + names[i] + "\n"));
    source += (i == 0 ? "" : ", ") + names[i];
  }
  source += "\n";
  for (const std::string& name : names)
    source += name + ": nop\n";
  dir_.write("back.s", source);
  expectOutcome(dir_.run("gorvel", {"back.s"}), "", "", 0);
  const std::vector<std::string> fatEntries =
      globalSymbols(report("/usr/bin/readelf", {"-s", "-W"}, "fat.o"), "FAT entry: ");
  EXPECT_EQ(fatEntries.size(), names.size());
  EXPECT_EQ(globalSymbols(report("/usr/bin/readelf", {"-s", "-W"}, "back.o"), ""), fatEntries);
}

// A step whose operand is missing on its line takes the next line's, as
// line ends are white space, and quenlo warns at the step; in a numbered
// source what it takes is the next line's number, which then fails.
TEST_F(Quenlo, OperandFromTheNextLineIsWarnedOf) {
  dir_.write("t.rpn", "LBL \"A\"\nTONE\n5\nEND\n");
  expectOutcome(quenlo({"--raw-output", "t.rpn"}), "",
                "t.rpn:2:1: warning: TONE takes its operand from line 3\n", 0);
  // TONE 05 (0x9F 0x05); the END's link counts 7 bytes: 1 register.
  EXPECT_EQ(dir_.read("t.raw"),
            bytes({0xC0, 0x00, 0xF2, 0x00, 0x41, 0x9F, 0x05, 0xC0, 0x01, 0x09}));
  dir_.write("n.rpn", "01 LBL \"A\"\n02 TONE\n03 END\n");
  expectOutcome(quenlo({"n.rpn"}), "",
                "n.rpn:2:4: warning: TONE takes its operand from line 3\n"
                "n.rpn:3:4: unexpected 'E', expecting \"# \", end of input or line number\n"
                "Terminating due to errors\n",
                1);
  EXPECT_FALSE(fs::exists(dir_ / "n.o"));
  // A part of the operand on the next line is warned of too, and an error
  // after it stands at the text it names.
  dir_.write("y1.rpn", "01 LBL \"A\"\n02 RCL IND\n03 END\n");
  expectOutcome(quenlo({"--raw-output", "y1.rpn"}), "",
                "y1.rpn:2:4: warning: RCL takes its operand from line 3\n"
                "y1.rpn:3:4: unexpected 'E', expecting \"# \", end of input or line number\n"
                "Terminating due to errors\n",
                1);
  dir_.write("x2.rpn", "LBL \"A\"\nXROM\n12\nLBL 12\nEND\n");
  expectOutcome(quenlo({"--raw-output", "x2.rpn"}), "",
                "x2.rpn:2:1: warning: XROM takes its operand from line 3\n"
                "x2.rpn:4:1: unexpected 'L', expecting ','\n"
                "Terminating due to errors\n",
                1);
}

// However many empty lines, or whatever line directive or include, stand
// between a step and its operand, the operand is read with the warning
// that names its line: the preprocessor's line markers are never read as
// source.
TEST_F(Quenlo, AnOperandAfterEmptyLinesOrADirectiveIsWarnedOfAtItsLine) {
  dir_.write("five.rpn", "5\n");
  const struct {
    std::string between;
    std::string operand;
    std::string line;
  } cases[] = {
      {std::string(7, '\n'), "5\n", "10"},
      {std::string(8, '\n'), "5\n", "11"},
      {std::string(20, '\n'), "5\n", "23"},
      {"#line 40\n", "5\n", "40"},
      {"\n#line 40 /* a\n b */\n\n", "5\n", "41"},
      {"", "#include \"five.rpn\"\n", "1"},
      // A pragma the preprocessor does not know is passed over, as C says.
      {"#pragma foo bar\n", "5\n", "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.between + c.operand);
    dir_.write("t.rpn", "LBL \"A\"\nTONE\n" + c.between + c.operand + "END\n");
    expectOutcome(quenlo({"--raw-output", "t.rpn"}), "",
                  "t.rpn:2:1: warning: TONE takes its operand from line " + c.line + "\n", 0);
    EXPECT_EQ(dir_.read("t.raw"),
              bytes({0xC0, 0x00, 0xF2, 0x00, 0x41, 0x9F, 0x05, 0xC0, 0x01, 0x09}));
  }
}

// Generated RPN sources: every kind of step, labels and texts with every
// character code, numbers in every written form. Each compiles to an
// object and to a raw program whose RPN text compiles to the same bytes.
class RpnSourceGenerator {
public:
  explicit RpnSourceGenerator(std::uint32_t seed) : random_(seed) {}

  std::string program() {
    std::string source = "LBL " + label() + "\n";
    const int steps = pick(10, 30);
    for (int i = 0; i < steps; ++i)
      source += step() + "\n";
    // The local labels jumped to, which a module program must hold.
    for (const std::string& target : localTargets_)
      source += "LBL " + target + "\n";
    localTargets_.clear();
    return source + "END\n";
  }

private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  template <typename T> const T& oneOf(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
  }

  // A text of up to `length` codes, as a byte list (any code) or quoted
  // (printable codes, escapes and the calculator's own characters).
  std::string text(int minimum, int length) {
    const int n = pick(minimum, length);
    if (pick(0, 1) == 0 && n > 0) {
      std::string out = "[";
      for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + std::to_string(pick(0, 255));
      return out + "]";
    }
    static const std::vector<std::string> pieces = [] {
      std::vector<std::string> p{"\\n",    "\\t",    "\\\\",   "\\\"",   "\\e",
                                 "\u03BC", "\u2280", "\u2260", "\u03A3", "\u251C"};
      for (char c = 0x20; c <= 0x7E; ++c)
        if (c != '"' && c != '\\')
          p.emplace_back(1, c);
      return p;
    }();
    std::string out = "\"";
    for (int i = 0; i < n; ++i)
      out += oneOf(pieces);
    return out + "\"";
  }

  // A name of codes other than 0, which no symbol of an object holds.
  std::string name(int minimum, int length) {
    for (;;) {
      std::string n = text(minimum, length);
      if (n.find("[0") == std::string::npos && n.find(",0") == std::string::npos)
        return n;
    }
  }

  // A global label's name, which the generator keeps unique so that no
  // label stands twice.
  std::string label() {
    for (;;)
      if (std::string n = name(1, 6); labels_.insert(n).second)
        return n;
  }

  // A register by number or name.
  std::string plainRegister() {
    static const std::vector<std::string> names{"A", "J", "T", "Z", "Y",      "X", "L",
                                                "M", "Q", "e", "a", "\u251C", "|-"};
    return pick(0, 2) == 0 ? oneOf(names) : std::to_string(pick(0, 101));
  }

  // A register, or indirect through one.
  std::string registerOperand() {
    return pick(0, 3) == 0 ? "IND " + plainRegister() : plainRegister();
  }

  // A numbered or lettered local label, a global name, or indirect.
  std::string jumpTarget() {
    switch (pick(0, 3)) {
    case 0: return name(0, 6);
    case 1: return "IND " + plainRegister();
    default: {
      std::string local =
          pick(0, 1) ? std::to_string(pick(0, 99)) : std::string(1, "ABCDEFGHIJabcde"[pick(0, 14)]);
      localTargets_.insert(local);
      return local;
    }
    }
  }

  std::string number() {
    static const std::vector<std::string> forms{
        "0",  "7",       "12",     "-3",    "3.25",  "-0.5",        ".5",          "5.",
        ",5", "1.5 E3",  "2 E-12", "-1 E5", "E3",    "E",           "-E3",         "E-2",
        "5-", "1.5 E3-", "007",    "1,5",   "@[28]", "@[16,28,16]", "123456789012"};
    return oneOf(forms);
  }

  std::string step() {
    static const std::vector<std::string> registerSteps{
        "RCL",  "STO", "ST+",       "ST-",  "ST*",  "ST/",  "ISG", "DSE",
        "VIEW", "X<>", "\u03A3REG", "ASTO", "ARCL", "FIX",  "SCI", "ENG",
        "TONE", "SF",  "CF",        "FS?",  "FC?",  "FS?C", "FC?C"};
    static const std::vector<std::string> oneByte{
        "+",       "-",         "*",    "/",         "X<Y?",   "X>Y?", "X\u2264Y?", "\u03A3+",
        "\u03A3-", "HMS+",      "MOD",  "%",         "P-R",    "LN",   "X^2",       "SQRT",
        "Y^X",     "CHS",       "10^X", "SIN",       "1/X",    "ABS",  "X\u22600?", "X=0?",
        "INT",     "CL\u03A3",  "X<>Y", "PI",        "R^",     "RDN",  "LASTX",     "CLX",
        "X=Y?",    "X\u2260Y?", "SIGN", "X\u22640?", "MEAN",   "SDEV", "AVIEW",     "CLD",
        "DEG",     "ENTER^",    "STOP", "RTN",       "BEEP",   "CLA",  "ASHF",      "PSE",
        "CLRG",    "AOFF",      "AON",  "OFF",       "PROMPT", "ADV",  "@[31]",     "@[175]",
        "@[176]"};
    switch (pick(0, 9)) {
    case 0: return "LBL " + label();
    case 1:
      return "LBL " + (pick(0, 1) ? std::to_string(pick(0, 99))
                                  : std::string(1, "ABCDEFGHIJabcde"[pick(0, 14)]));
    case 2: return std::string(pick(0, 1) ? "GTO " : "XEQ ") + jumpTarget();
    case 3: return oneOf(registerSteps) + " " + registerOperand();
    case 4: return text(0, 15);
    case 5: return ">" + text(0, 14);
    case 6: return number();
    case 7: return "XROM " + std::to_string(pick(0, 31)) + "," + std::to_string(pick(0, 63));
    default: return oneOf(oneByte);
    }
  }

  std::mt19937 random_;
  std::set<std::string> labels_;
  std::set<std::string> localTargets_;
};

TEST_F(Quenlo, GeneratedProgramsReadBackFromTheirRpnText) {
  RpnSourceGenerator generator(20270101);
  for (int i = 0; i < 60; ++i) {
    const std::string source = generator.program();
    dir_.write("gen.rpn", source);
    const Outcome object = quenlo({"gen.rpn"});
    ASSERT_EQ(object.status, 0) << source << object.err;
    const Outcome first = quenlo({"--raw-output", "gen.rpn"});
    ASSERT_EQ(first.status, 0) << source << first.err;
    const Outcome text = quenlo({"--rpn-output", "-o", "back.rpn", "gen.raw"});
    ASSERT_EQ(text.status, 0) << source << text.err;
    const Outcome again = quenlo({"--raw-output", "back.rpn"});
    ASSERT_EQ(again.status, 0) << source << dir_.read("back.rpn") << again.err;
    EXPECT_EQ(dir_.read("back.raw"), dir_.read("gen.raw")) << source << dir_.read("back.rpn");
  }
}

} // namespace
} // namespace vornale::e2e
