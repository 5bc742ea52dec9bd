/*
 * Runs command lines through the option grammar and compares the resulting record, or the exact
 * text of the usage error. A ToolArch selects the option set, commandLineGrammar builds a parser
 * that starts from a given record, and parsedFor and errorFor unpack the outcome. Tests of a
 * single builder skip the tool sets and wrap one option entry through the helper single. The
 * default record and the tools at the top are constants shared by the tests, so a test that needs
 * other starting values copies the record first.
 */
#include "common/options.hpp"

#include "common/exception.hpp"
#include "common/top_level.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::common {
namespace {

using options::GenerateFile;
using options::WithBaseName;
using options::WithThisName;
using ::testing::HasSubstr;
using translator::clang::Arch;

enum class TestCore : std::uint8_t { Plain };
using TestOptions = options::Options<TestCore>;

const TestOptions defaults = options::defaultOptions(TestCore::Plain);

// The descriptive names are those of Nut whatever architecture is passed, so a test that compares
// them should use an ArchNut tool.
ToolArch toolFor(Tool tool, Arch arch = Arch::ArchNut, std::string name = "tool") {
  return newToolArch({arch, "Nut", "Hewlett-Packard Nut"}, tool, std::move(name));
}

// Gives back the raw outcome, which may be a record, a usage error or a request for information.
// Tests of the last kind call this directly.
cli::ParseResult<TestOptions> parseFor(const ToolArch& tool, const std::vector<std::string>& args) {
  return cli::parse(commandLineGrammar<TestCore>(tool, defaults, {}, anyFileArguments<TestCore>()),
                    args);
}

// A usage error is recorded as a test failure with its message. The defaults are then returned in
// place of a result, so the caller's comparisons still run and std::get is not called on the wrong
// alternative.
TestOptions parsedFor(const ToolArch& tool, const std::vector<std::string>& args) {
  auto result = parseFor(tool, args);
  if (auto* error = std::get_if<cli::UsageError>(&result))
    ADD_FAILURE() << error->message;
  return std::holds_alternative<TestOptions>(result) ? std::get<TestOptions>(result) : defaults;
}

// The counterpart of parsedFor: here it is the missing usage error that fails the test, and an
// empty text is returned.
std::string errorFor(const ToolArch& tool, const std::vector<std::string>& args) {
  auto result = parseFor(tool, args);
  if (auto* error = std::get_if<cli::UsageError>(&result))
    return error->message;
  ADD_FAILURE() << "expected a usage error";
  return {};
}

const ToolArch assembler = toolFor(Tool::Assembler, Arch::ArchNut, "gorvel");
// The compiler uses Arch6502 because the pair of compiler and ArchNut has no option set. For a
// similar reason there are two debuggers below: the Nut one refuses options such as --extra-memory
// that the ArchZ80 one accepts.
const ToolArch compiler = toolFor(Tool::Compiler, Arch::Arch6502, "cc");
const ToolArch linker = toolFor(Tool::Linker, Arch::ArchNut, "morkin");
const ToolArch quenloiler = toolFor(Tool::Quenloiler, Arch::ArchNut, "quenlo");
const ToolArch debugger = toolFor(Tool::Debugger, Arch::ArchNut, "tavrel");
const ToolArch otherDebugger = toolFor(Tool::Debugger, Arch::ArchZ80, "dbg");

TestOptions assembled(const std::vector<std::string>& args) { return parsedFor(assembler, args); }
TestOptions compiled(const std::vector<std::string>& args) { return parsedFor(compiler, args); }
TestOptions debugged(const std::vector<std::string>& args) { return parsedFor(debugger, args); }

// ---- Option sets and the grammar -------------------------------------------

TEST(OptionSets, UnconfiguredPairsFailBeforeParsing) {
  // The pair is what gets refused, not its halves: a compiler is configured for Arch6502, and
  // ArchNut has an assembler.
  const ToolArch unconfigured[] = {
      toolFor(Tool::Compiler, Arch::ArchNut), toolFor(Tool::Debugger, Arch::ArchPIC18),
      toolFor(Tool::Librarian, Arch::ArchNut), toolFor(Tool::Assembler, Arch::Arch45gs02)};
  for (const ToolArch& tool : unconfigured) {
    // A try block is used instead of EXPECT_THROW because the message is examined too. Reaching
    // the line after the call means that nothing was thrown.
    try {
      optionSets<TestCore>(tool);
      ADD_FAILURE() << "configured: " << enumName(tool.tool);
    } catch (const MyException& e) {
      EXPECT_THAT(e.what(), HasSubstr("internal error: "));
      // The message must name this file, the place of the call. Renaming the file means changing
      // this text.
      EXPECT_THAT(e.what(), HasSubstr("options_test.cpp:"));
    }
  }
}

TEST(OptionSets, VersionRequestShowsTheVersionText) {
  // Words are handled from left to right. The version request ends the parse before the unknown
  // option is reached; in the reversed order below, the unknown option is met first and its error
  // wins.
  auto result = parseFor(assembler, {"--version", "--frobnicate"});
  ASSERT_TRUE(std::holds_alternative<cli::InfoRequested>(result));
  EXPECT_EQ(std::get<cli::InfoRequested>(result).text,
            "Vornale assembler for Hewlett-Packard Nut version 5.16");
  EXPECT_EQ(errorFor(assembler, {"--frobnicate", "--version"}), "Invalid option `--frobnicate'");
}

TEST(OptionSets, EarlierEntryPrevailsOnOneField) {
  EXPECT_EQ(compiled({"-S", "--assembly-source", "x.s"})._optGenerateSourceFile,
            GenerateFile{WithThisName{"x.s"}});
  // When two options write the same field, the order of the entries in the option set decides, not
  // the order of the words. Both spellings therefore give InitDBLocal, although --nx alone would
  // leave the field empty.
  EXPECT_EQ(debugged({"--nx", "--nh"})._optInitDB, options::InitDB::InitDBLocal);
  EXPECT_EQ(debugged({"--nh", "--nx"})._optInitDB, options::InitDB::InitDBLocal);
}

TEST(OptionSets, FileArgumentsKeepCommandLineOrder) {
  // Options may stand between file arguments, and x.o is missing from the result because -o takes
  // it as its value.
  EXPECT_EQ(assembled({"b.s", "-o", "x.o", "a.s"})._fileArguments,
            (std::vector<std::string>{"b.s", "a.s"}));
  // After a bare double dash, a word that begins with a dash is a file argument.
  EXPECT_EQ(assembled({"--", "-x.s"})._fileArguments, std::vector<std::string>{"-x.s"});
}

// Some options write a value even when they are absent, such as the pair for the size of a double.
// Whole records are compared, so those values have to agree with the defaults.
TEST(OptionSets, NoOptionsLeaveTheDefaults) {
  for (const ToolArch& tool : {assembler, compiler, linker, debugger, otherDebugger})
    EXPECT_EQ(parsedFor(tool, {}), defaults) << tool.toolName;
}

// ---- Common option builders -------------------------------------------------

TEST(CommonBuilders, ListAndAssemblySourceFiles) {
  // With a name the field holds WithThisName. The short switch takes no name and stores
  // WithBaseName instead.
  EXPECT_EQ(assembled({"--list-file", "out.lst"})._optListFile,
            GenerateFile{WithThisName{"out.lst"}});
  EXPECT_EQ(assembled({"-l"})._optListFile, GenerateFile{WithBaseName{}});
  EXPECT_EQ(compiled({"-S"})._optGenerateSourceFile, GenerateFile{WithBaseName{}});
  EXPECT_EQ(compiled({"--assembly-source", "x.s"})._optGenerateSourceFile,
            GenerateFile{WithThisName{"x.s"}});
}

// The name a user gives the list file is kept whatever -l says, in either
// order, in every option set that has both; the quenlo set has them on
// their own.
TEST(CommonBuilders, ListFileNamePrevailsOverTheSwitch) {
  const GenerateFile named{WithThisName{"x.lst"}};
  for (const ToolArch& tool : {assembler, compiler, quenloiler}) {
    EXPECT_EQ(parsedFor(tool, {"-l", "--list-file", "x.lst"})._optListFile, named) << tool.toolName;
    EXPECT_EQ(parsedFor(tool, {"--list-file", "x.lst", "-l"})._optListFile, named) << tool.toolName;
    EXPECT_EQ(parsedFor(tool, {"-l", "--list-file=x.lst"})._optListFile, named) << tool.toolName;
  }
}

TEST(CommonBuilders, AnEmptyListFileNameIsRefused) {
  // The refusal comes from the reader of the option's value, and the option's name is put in front
  // of its text. Adding -l does not make an empty name acceptable. The word count in the failure
  // message tells the three cases apart: 2, 1 and 3.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list-file", ""}, {"--list-file="}, {"-l", "--list-file", ""}})
    EXPECT_EQ(errorFor(assembler, args), "option --list-file: the file name is empty")
        << args.size() << " words";
  EXPECT_EQ(errorFor(quenloiler, {"--list-file", ""}),
            "option --list-file: the file name is empty");
}

// The help listing with every run of blanks and line breaks as one blank.
std::string flattened(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    // Skips a blank at the start or after another blank, so "a \n  b" becomes "a b". Help text is
    // wrapped into lines, and without this a search for a whole sentence could fail at a line
    // break. A run at the very end still leaves one blank.
    if (blank && (out.empty() || out.back() == ' '))
      continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// An entry yields an update, a function from record to record. Applying it to the defaults turns
// the entry into a parser for a whole record, so one builder can be tested without a tool's option
// set.
cli::Parser<TestOptions> single(OptionEntry<TestCore> entry) {
  return cli::withHelp(entry.map([](cli::Update<TestOptions> update) { return update(defaults); }));
}

TEST(CommonBuilders, EndianAcceptsItsNamesInAnyCase) {
  using translator::clang::Endian;
  // The first argument is only the default that the help text mentions. Without the option the
  // field stays empty, as the check against std::nullopt below shows, so supplying little endian
  // is left to whoever reads the field.
  const auto grammar = single(
      endianOption<TestCore>(Endian::LittleEndian, {Endian::LittleEndian, Endian::BigEndian}));
  for (const char* name : {"big", "BIG", "Big"})
    EXPECT_EQ(std::get<TestOptions>(cli::parse(grammar, {"--endian", name}))._optEndian,
              Endian::BigEndian);
  EXPECT_EQ(std::get<TestOptions>(cli::parse(grammar, {}))._optEndian, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<cli::UsageError>(cli::parse(grammar, {"--endian", "pdp"})));
  // "big" matches first, and the error then names the next letter, the second g, as input that
  // should not be there.
  EXPECT_EQ(std::get<cli::UsageError>(cli::parse(grammar, {"--endian", "bigger"})).message,
            "option --endian: unexpected 'g'\nexpecting end of input\n");
  EXPECT_THAT(flattened(cli::helpText(grammar, {}, "t")),
              HasSubstr("Endian, one of 'little' or 'big' (defaults to 'little')"));
}

TEST(CommonBuilders, TargetHelpAndSelection) {
  using options::Target;
  // The wording of the help depends on how many targets there are: a single one reads "accepts ...
  // only", while an empty list still says "one of" with no names after it and refuses whatever
  // value is given.
  const auto one = single(targetOption<TestCore>({Target::TargetC64}));
  EXPECT_THAT(
      flattened(cli::helpText(one, {}, "t")),
      HasSubstr("Target system, accepts 'C64' only (defaults to embedded/ROM use, if omitted)"));
  const auto none = single(targetOption<TestCore>({}));
  EXPECT_THAT(flattened(cli::helpText(none, {}, "t")),
              HasSubstr("Target system, one of (defaults to embedded/ROM use, if omitted)"));
  EXPECT_TRUE(std::holds_alternative<cli::UsageError>(cli::parse(none, {"--target", "C64"})));
  const auto two = single(targetOption<TestCore>({Target::TargetEmbedded, Target::TargetC64}));
  // Names match in any mixture of case. The chosen target equals the default one, so
  // _optTargetSpecified is the only sign that the user named it.
  const TestOptions chosen = std::get<TestOptions>(cli::parse(two, {"--target", "EMBEDDED/rom"}));
  EXPECT_EQ(chosen._optTarget, Target::TargetEmbedded);
  EXPECT_TRUE(chosen._optTargetSpecified);
  EXPECT_FALSE(std::get<TestOptions>(cli::parse(two, {}))._optTargetSpecified);
}

TEST(CommonBuilders, ParallelStoresAnyInteger) {
  const auto grammar = single(parallelOption<TestCore>());
  // The word after -j is taken as its value even though it starts with a dash, and negative
  // numbers are stored unchanged.
  EXPECT_EQ(std::get<TestOptions>(cli::parse(grammar, {"-j", "-3"}))._optParallel, -3);
  EXPECT_EQ(std::get<TestOptions>(cli::parse(grammar, {}))._optParallel, std::nullopt);
}

TEST(CommonBuilders, ExpandsHomeRelativePaths) {
  TestOptions o = defaults;
  o._optOutputFile = "~/src/a.o";
  o._optListFile = WithThisName{"~/"};
  o._optGenerateSourceFile = WithBaseName{};
  // Only a leading "~/" is replaced. A lone tilde, a tilde followed by a user name, a tilde
  // further along the path and an empty text all stay as they are.
  o._optInclude = {"~/inc", "lib", "~", "~ann/x", "./~/x", ""};
  o._optStorageFile = "~/hp41.state";
  o._optModules = {"~/m.mod"};
  o._fileArguments = {"~/a.s"};
  const TestOptions e = expandDirectories("/home/ann", o);
  EXPECT_EQ(e._optOutputFile, "/home/ann/src/a.o");
  EXPECT_EQ(e._optListFile, GenerateFile{WithThisName{"/home/ann/"}});
  EXPECT_EQ(e._optGenerateSourceFile, GenerateFile{WithBaseName{}});
  EXPECT_EQ(e._optInclude,
            (std::vector<std::string>{"/home/ann/inc", "lib", "~", "~ann/x", "./~/x", ""}));
  EXPECT_EQ(e._optStorageFile, "/home/ann/hp41.state");
  EXPECT_EQ(e._optModules, std::vector<std::string>{"/home/ann/m.mod"});
  // File arguments are left out of the expansion and keep their tilde.
  EXPECT_EQ(e._fileArguments, std::vector<std::string>{"~/a.s"});
  // Just the tilde is replaced and the slash after it stays, so a home directory of "/" gives two
  // slashes.
  EXPECT_EQ(expandHomeRelative("/", "~/x"), "//x");
}

TEST(CommonBuilders, OptimizerReadersAndExtensions) {
  // Both readers work on a record that has no optimizer settings and then answer with the fallback
  // values.
  EXPECT_EQ(optimizeLevel(defaults), 0);
  EXPECT_EQ(optimizeKind(defaults), options::OptKind::OptSpace);
  // The two options contribute to one settings value, so neither wipes out the other.
  const TestOptions o = compiled({"-O2", "--speed"});
  EXPECT_EQ(optimizeLevel(o), 2);
  EXPECT_EQ(optimizeKind(o), options::OptKind::OptSpeed);
  // Extensions are kept as a set of ordinals, so adding the same one twice leaves a single 0.
  const TestOptions twice =
      addExtension(NoExtensions::NoExtensions, addExtension(NoExtensions::NoExtensions, defaults));
  EXPECT_EQ(twice._optExtensions, std::set<std::int64_t>{0});
}

TEST(CommonBuilders, NoExtensionsIsAOneValueEnumeration) {
  EXPECT_EQ(ordinal(NoExtensions::NoExtensions), 0);
  EXPECT_EQ(show(NoExtensions::NoExtensions), "NoExtensions");
  try {
    toEnum<NoExtensions>(1);
    ADD_FAILURE();
  } catch (const ProgramError& e) {
    // The range in the message runs from the first ordinal to the last, and with one value both
    // are 0.
    EXPECT_STREQ(e.what(), "toEnum{NoExtensions}: tag (1) is outside of enumeration's range (0,0)");
  }
  // The only value is both the first and the last, so it has neither a successor nor a
  // predecessor.
  EXPECT_THROW(succ(NoExtensions::NoExtensions), ProgramError);
  EXPECT_THROW(pred(NoExtensions::NoExtensions), ProgramError);
  EXPECT_EQ(noAdjustOptions(defaults), defaults);
  EXPECT_EQ(noValidateOptions(defaults), defaults);
}

// ---- Translator options -----------------------------------------------------

TEST(TranslatorOptions, StripsOnePairOfEnclosingQuotes) {
  EXPECT_EQ(stripQuoted("\"inc\""), "inc");
  // Quotes are removed only as a pair around the text. A lone quote must not count as both the
  // opening and the closing one, and a quote in the middle is left alone.
  for (const char* kept : {"\"", "", "\"inc", "a\"b"})
    EXPECT_EQ(stripQuoted(kept), kept);
}

TEST(TranslatorOptions, IncludesDefinesAndUndefines) {
  // Enclosing quotes are stripped for -I and -D but kept for -U, so the undefined name still has
  // them. Repeated include directories are kept too, in the order given.
  const TestOptions o =
      assembled({"-I", "dir1", "-I\"dir2\"", "-D", "\"X=1\"", "-U\"Y\"", "-I", "dir1"});
  EXPECT_EQ(o._optInclude, (std::vector<std::string>{"dir1", "dir2", "dir1"}));
  EXPECT_EQ(o._optDefine, std::vector<std::string>{"X=1"});
  EXPECT_EQ(o._optUndefine, std::vector<std::string>{"\"Y\""});
}

TEST(TranslatorOptions, ManyIncludesAndFilesKeepCommandLineOrder) {
  std::vector<std::string> args;
  std::vector<std::string> dirs;
  std::vector<std::string> files;
  for (int k = 0; k < 40000; ++k) {
    dirs.push_back("i" + std::to_string(k));
    args.insert(args.end(), {"-I", dirs.back()});
  }
  for (int k = 0; k < 8000; ++k) {
    files.push_back("f" + std::to_string(k) + ".o");
    args.push_back(files.back());
  }
  // The command line now has 88000 words: two for each of the 40000 directories and one for each
  // of the 8000 files. At this length, a parser that recursed once per word could run out of
  // stack.
  const TestOptions o = assembled(args);
  EXPECT_EQ(o._optInclude, dirs);
  EXPECT_EQ(o._fileArguments, files);
}

TEST(TranslatorOptions, RepeatedIncludesGoInFrontOfEarlierOnes) {
  TestOptions start = defaults;
  start._optInclude = {"old"};
  // The directories from the command line keep their own order but go as a group in front of what
  // the starting record holds, so "old" ends up last.
  const auto grammar = optionsParser<TestCore>({includeOption<TestCore>()}, start);
  const auto result = cli::parse(grammar, {"-I", "a", "-I\"b\"", "-Ic"});
  ASSERT_TRUE(std::holds_alternative<TestOptions>(result));
  EXPECT_EQ(std::get<TestOptions>(result)._optInclude,
            (std::vector<std::string>{"a", "b", "c", "old"}));
}

TEST(TranslatorOptions, RuntimeAttributes) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(assembled({"--rtattr", "printf=float"})._optRTAttr, (Pairs{{"printf", "float"}}));
  EXPECT_EQ(assembled({"--rtattr", "_x=y9"})._optRTAttr, (Pairs{{"_x", "y9"}}));
  EXPECT_EQ(assembled({"--rtattr", "v=\"a b\""})._optRTAttr, (Pairs{{"v", "a b"}}));
  // Attributes are stored with the latest first. This list reads the same in both directions, so
  // it shows only that duplicates survive; the next check, with two different attributes, shows
  // the reversal.
  EXPECT_EQ(assembled({"--rtattr", "a=x", "--rtattr", "b=y", "--rtattr", "a=x"})._optRTAttr,
            (Pairs{{"a", "x"}, {"b", "y"}, {"a", "x"}}));
  EXPECT_EQ(assembled({"--rtattr", "a=x", "--rtattr", "b=y"})._optRTAttr,
            (Pairs{{"b", "y"}, {"a", "x"}}));
  // In turn: a value that is no identifier, a name that starts with a digit, blanks around the
  // equals sign, and no equals sign at all.
  for (const char* bad : {"v=2", "2v=a", "v = a", "v"})
    EXPECT_THAT(errorFor(assembler, {"--rtattr", bad}), HasSubstr("option --rtattr: ")) << bad;
}

TEST(TranslatorOptions, OptimizerSettings) {
  EXPECT_EQ(compiled({})._optOptimizeLevel, std::nullopt);
  // The expected value is a default OptLevel with one field changed. Giving any one of these
  // options creates the whole settings value, and the fields it does not concern keep their
  // defaults.
  options::OptLevel level1;
  level1.optLevel = 1;
  EXPECT_EQ(compiled({"-O1"})._optOptimizeLevel, level1);
  options::OptLevel speed;
  speed.optKind = options::OptKind::OptSpeed;
  EXPECT_EQ(compiled({"--speed"})._optOptimizeLevel, speed);
  options::OptLevel noInline;
  noInline.optNoInline = true;
  EXPECT_EQ(compiled({"--no-inline"})._optOptimizeLevel, noInline);
  EXPECT_EQ(errorFor(compiler, {"-O3"}), "option -O: unexpected '3'\nexpecting '0', '1', or '2'\n");
  EXPECT_EQ(errorFor(compiler, {"-O12"}), "option -O: unexpected '2'\nexpecting end of input\n");
}

TEST(TranslatorOptions, PairsAndOnceOnlyOptionsAreRejectedTwice) {
  // An option of this kind can be used once, and the members of a pair share that single use. The
  // second word then matches nothing that is left, so it is the one reported as invalid, even when
  // it merely repeats the first.
  const std::vector<std::vector<std::string>> rejected = {
      {"--space", "--speed"},
      {"--no-inline", "--always-inline"},
      {"--32bit-doubles", "--64bit-doubles"},
      {"-O1", "-O2"},
      {"--weak-symbols", "--weak-symbols"},
      {"--char-is-signed", "--char-is-unsigned"},
  };
  for (const auto& args : rejected)
    EXPECT_EQ(errorFor(compiler, args), "Invalid option `" + args[1] + "'");
  EXPECT_EQ(errorFor(linker, {"--cross-reference", "--no-cross-reference"}),
            "Invalid option `--no-cross-reference'");
}

TEST(TranslatorOptions, PairMembersWriteTheirValues) {
  // The 64-bit case shows that the option has an effect, since 32 bits is also what results when
  // neither member is given.
  EXPECT_EQ(compiled({"--64bit-doubles"})._optDoubleSize, BitSize{64});
  EXPECT_EQ(compiled({"--32bit-doubles"})._optDoubleSize, BitSize{32});
  EXPECT_EQ(compiled({"--char-is-unsigned"})._optCharIsSigned, false);
  EXPECT_EQ(compiled({"--char-is-signed"})._optCharIsSigned, true);
  EXPECT_FALSE(parsedFor(linker, {"--no-cross-reference"})._optCrossReference);
  EXPECT_TRUE(parsedFor(linker, {"--cross-reference"})._optCrossReference);
}

TEST(TranslatorOptions, PairsWriteTheirFirstMemberWhenNeitherIsGiven) {
  // The starting values are the opposite of what each pair writes when unused. The parse
  // overwrites both, giving true and 32 bits, so changing them in the starting record has no
  // effect on a tool whose set contains the pair.
  TestOptions start = defaults;
  start._optDoubleSize = BitSize{64};
  start._optCrossReference = false;
  const auto grammar =
      commandLineGrammar<TestCore>(linker, start, {}, anyFileArguments<TestCore>());
  EXPECT_TRUE(std::get<TestOptions>(cli::parse(grammar, {}))._optCrossReference);
  const auto cc = commandLineGrammar<TestCore>(compiler, start, {}, anyFileArguments<TestCore>());
  EXPECT_EQ(std::get<TestOptions>(cli::parse(cc, {}))._optDoubleSize, BitSize{32});
}

TEST(TranslatorOptions, SwitchesAndAlignment) {
  EXPECT_TRUE(assembled({"-g", "-g"})._optDebugInfo);
  EXPECT_TRUE(assembled({"--debug", "-g"})._optDebugInfo);
  // The switch is accepted but leaves no trace: the record equals the defaults.
  EXPECT_EQ(compiled({"-c"}), defaults);
  EXPECT_EQ(compiled({"--align-functions", "0"})._optAlignFunctions, 0u);
  EXPECT_EQ(compiled({"--align-functions", "18446744073709551617"})._optAlignFunctions, 1u);
  // Hexadecimal numbers are accepted as well, so 0x10 is 16.
  EXPECT_EQ(compiled({"--align-functions", "0x10"})._optAlignFunctions, 16u);
  EXPECT_TRUE(assembled({"--no-list-header"})._optNoListHeader);
  EXPECT_TRUE(compiled({"--no-post-inc-rewrites"})._optNoPostIncRewrites);
  EXPECT_TRUE(compiled({"-E", "--print-macro-definitions"})._optPrintMacroDefinitions);
}

TEST(TranslatorOptions, LinkerOverridesAndVerbosity) {
  const TestOptions o =
      parsedFor(linker, {"--override", "f", "--override", "\"g\"", "--override", "f"});
  // Overrides form a set, so the repeated "f" is stored once. Quotes are not stripped here, and
  // the quoted name sorts first because the quote character comes before letters.
  EXPECT_EQ(o._optOverride, (std::set<std::string>{"\"g\"", "f"}));
  EXPECT_EQ(parsedFor(linker, {"--verbose"})._optVerbose, options::Verbosity::Verbose);
  // The two verbosity switches belong to different tools: the linker knows --verbose but not
  // --silent, and the debugger the reverse.
  EXPECT_EQ(errorFor(linker, {"--silent"}), "Invalid option `--silent'");
  EXPECT_EQ(errorFor(debugger, {"--verbose"}), "Invalid option `--verbose'");
}

// ---- Debugger and other tool options ----------------------------------------

TEST(DebuggerOptions, InitialisationFiles) {
  EXPECT_EQ(debugged({"--nh"})._optInitDB, options::InitDB::InitDBLocal);
  EXPECT_EQ(debugged({"--nx"})._optInitDB, std::nullopt);
  // The file name in both help texts is a dot followed by the tool's name, here tavrel.
  EXPECT_EQ(noHomeInitHelp(debugger), "Do not read '~/.tavrel'");
  EXPECT_EQ(noInitHelp(debugger), "Do not read any '.tavrel' file in any directory");
}

TEST(DebuggerOptions, Interpreter) {
  for (const char* mi : {"MI2", "mi", "Mi"})
    EXPECT_EQ(debugged({"-i", mi})._optInterpreter, options::Interpreter::MI) << mi;
  EXPECT_EQ(debugged({"--interpreter", "console"})._optInterpreter, options::Interpreter::Console);
  EXPECT_EQ(errorFor(debugger, {"--interpreter", "mi2x"}),
            "option --interpreter: unexpected 'x'\nexpecting end of input\n");
  // The expected names are listed in alphabetical order, not in the order in which the reader
  // tries them.
  EXPECT_EQ(errorFor(debugger, {"--interpreter", "gdb"}),
            "option --interpreter: unexpected 'g'\nexpecting \"console\", \"mi\", or \"mi2\"\n");
}

TEST(DebuggerOptions, CommandsLoggingAndServer) {
  // The long and the short form feed one list, which keeps the order of the command line because
  // the commands are to run in that order.
  EXPECT_EQ(debugged({"--eval-command", "run", "-e", "quit"})._optExecute,
            (std::vector<std::string>{"run", "quit"}));
  // Naming a log file also turns logging on. The overwrite switch below does the same but leaves
  // the file name empty.
  const TestOptions logged = debugged({"--logging-to-file", "run.log"});
  EXPECT_TRUE(logged._optLogging);
  EXPECT_EQ(logged._optLoggingToFile, "run.log");
  const TestOptions overwritten = debugged({"--logging-overwrite"});
  EXPECT_TRUE(overwritten._optLogging && overwritten._optLoggingOverwrite);
  EXPECT_EQ(overwritten._optLoggingToFile, std::nullopt);
  EXPECT_EQ(debugged({"--port", "9000"})._optPort, 9000);
  // The message quotes the whole value and gives no list of expected input, unlike the options
  // whose readers parse character by character.
  EXPECT_EQ(errorFor(debugger, {"--port", "x"}), "option --port: cannot parse value `x'");
  EXPECT_FALSE(debugged({"--disable-web-server"})._optWebServer);
  EXPECT_EQ(debugged({"--silent"})._optVerbose, options::Verbosity::Silent);
  EXPECT_EQ(debugged({"-t", "/dev/pts/3"})._optTTY, "/dev/pts/3");
  EXPECT_TRUE(debugged({"--batch"})._optBatch);
}

TEST(DebuggerOptions, WebServerIsOnWithoutTheSwitchWhateverTheDefaults) {
  TestOptions start = defaults;
  // The starting value is false, yet the parse without the switch writes true. Only
  // --disable-web-server on the command line turns the server off for this tool.
  start._optWebServer = false;
  const auto grammar =
      commandLineGrammar<TestCore>(debugger, start, {}, anyFileArguments<TestCore>());
  EXPECT_TRUE(std::get<TestOptions>(cli::parse(grammar, {}))._optWebServer);
}

TEST(DebuggerOptions, NutDebuggerHasNoTargetOptions) {
  // The same argument is well formed for the ArchZ80 debugger; here the option itself is unknown,
  // so its value is not examined.
  EXPECT_EQ(errorFor(debugger, {"--extra-memory", "0x10-0x20"}), "Invalid option `--extra-memory'");
}

TEST(DebuggerOptions, ExtraMemoryRanges) {
  using Ranges = std::vector<AddressRange>;
  const auto ranges = [](const std::vector<std::string>& args) {
    return parsedFor(otherDebugger, args)._optExtraMemory;
  };
  EXPECT_EQ(ranges({"--extra-memory", "0x1000-0x1FFF"}), (Ranges{{4096, 8191}}));
  EXPECT_EQ(ranges({"--extra-memory", "0X10-0x10"}), (Ranges{{16, 16}}));
  // The start has 17 digits and equals 2^64 + 1, which wraps to 1. The order check runs on the
  // wrapped values, so 1 to 2 is accepted.
  EXPECT_EQ(ranges({"--extra-memory", "0x10000000000000001-0x2"}), (Ranges{{1, 2}}));
  EXPECT_EQ(errorFor(otherDebugger, {"--extra-memory", "0x2000-0x1000"}),
            "option --extra-memory: start address below end address\n");
  // Blanks around the dash, a missing 0x and a prefix without digits are refused.
  for (const char* bad : {"0x10 - 0x20", "10-20", "0x-0x10"})
    EXPECT_THAT(errorFor(otherDebugger, {"--extra-memory", bad}),
                HasSubstr("option --extra-memory: "));
  EXPECT_THAT(errorFor(otherDebugger, {"--extra-memory", "0x-0x10"}),
              HasSubstr("hexadecimal digit"));
  // The field is a list, but the option can be given only once on a command line.
  EXPECT_EQ(errorFor(otherDebugger, {"--extra-memory", "0x1-0x2", "--extra-memory", "0x3-0x4"}),
            "Invalid option `--extra-memory'");
}

TEST(DebuggerOptions, ExtraMemoryErrorsNameWhatCouldContinueTheDigits) {
  // After a digit another digit could follow, so the errors list that beside what would end the
  // address: a dash after the start, the end of input after the end. The last case parses
  // completely and fails only the order check, 31 being below 32, so it carries no expected input.
  const std::pair<std::string, std::string> cases[] = {
      {"0x10 ", "unexpected space\nexpecting '-' or hexadecimal digit\n"},
      {"0x10-0x20 ", "unexpected space\nexpecting end of input or hexadecimal digit\n"},
      {"0x10-0x20g", "unexpected 'g'\nexpecting end of input or hexadecimal digit\n"},
      {"0x20-0x1f", "start address below end address\n"},
  };
  for (const auto& [argument, text] : cases)
    EXPECT_EQ(errorFor(otherDebugger, {"--extra-memory", argument}),
              "option --extra-memory: " + text)
        << argument;
}

TEST(DebuggerOptions, ExitBreakpointAndProgramExit) {
  const TestOptions breakpoint = parsedFor(otherDebugger, {"--exit-breakpoint"});
  EXPECT_TRUE(breakpoint._optExitBreakpoint);
  EXPECT_FALSE(breakpoint._optTerminateOnExit);
  // Terminating at program exit also sets the exit breakpoint, while the breakpoint option alone
  // does not request termination.
  const TestOptions terminate = parsedFor(otherDebugger, {"--terminate-on-program-exit"});
  EXPECT_TRUE(terminate._optExitBreakpoint);
  EXPECT_TRUE(terminate._optTerminateOnExit);
  EXPECT_TRUE(parsedFor(otherDebugger, {"--stop-on-program-run"})._optStopOnProgramRun);
}

TEST(OtherToolOptions, BarcodeAndModuleTool) {
  const ToolArch barcode = toolFor(Tool::Barcode);
  EXPECT_EQ(parsedFor(barcode, {"--media", "LETTER"})._optMedia, options::PaperSize::Letter);
  EXPECT_THAT(errorFor(barcode, {"--media", "a5"}), HasSubstr("option --media: "));
  EXPECT_TRUE(parsedFor(barcode, {"--private"})._optPrivate);
  EXPECT_FALSE(parsedFor(barcode, {})._optPrivate);
  // The meaning of -e depends on the tool: here it names the exports file, while the debugger
  // takes it as a command to run.
  EXPECT_EQ(parsedFor(toolFor(Tool::Pendra), {"-e", "out"})._optExportsFile, "out");
}

} // namespace
} // namespace vornale::common
