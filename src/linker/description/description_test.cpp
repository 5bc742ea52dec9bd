/*
 * Checks how a Scheme rules file becomes a Description, from whole files down to single entries.
 * The RulesFile tests write a program to r.scm, have it evaluated and compare either the shown
 * description or the full list of messages, each of which carries the file name. The entry tests
 * skip the file: they turn one datum into a Scheme value and give it to the reader of that entry
 * kind, so their messages have no file prefix. RulesFile changes the working directory of the
 * whole process, and its tests rely on the teardown to put it back.
 */
#include "linker/description/description.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace vornale::translator::linker {

// Never shown: a memory of the description has no relocated output.
void showsPrec(std::string& out, int, const DescribedKind&) { out += "DescribedKind"; }

namespace description_test {
namespace {

namespace fs = std::filesystem;
using common::show;
constexpr auto TEXT = SectionType::TEXT;
constexpr auto RODATA = SectionType::RODATA;
constexpr auto BSS = SectionType::BSS;
constexpr auto DATA = SectionType::DATA;

// A rules file r.scm in a directory of its own, read from that directory.
class RulesFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name together keep the directories apart when several test
    // processes run at once.
    dir_ = fs::temp_directory_path() /
           ("vornale-rules-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Kept before the change of directory, since the teardown must return there; the tests then
    // name the file simply as r.scm, which is also the prefix they expect in messages.
    saved_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before deleting it, so that the process is never left in a working
    // directory that no longer exists.
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }

  ReadResult<Description> read(const std::string& text,
                               const std::string& expression = "memories") {
    // The stream is a temporary that is closed at the end of this statement, so the text is
    // completely on disk before the next line reads it. A second call in the same test overwrites
    // the file.
    std::ofstream("r.scm") << text;
    return readDescriptionAt(expression, "r.scm");
  }
  // Turns success into a message as well, so one comparison covers both outcomes: a file that is
  // accepted by mistake fails with its description in the output instead of with an access to a
  // missing error.
  Messages messages(const std::string& text, const std::string& expression = "memories") {
    auto description = read(text, expression);
    if (description)
      return {"description: " + show(*description)};
    return description.error();
  }
  Description description(const std::string& text) {
    // A failed read is recorded as a test failure but does not end the test; the caller gets an
    // empty Description. Tests that index into memories therefore assert the size first.
    auto d = read(text);
    EXPECT_TRUE(d) << (d ? "" : d.error().front());
    return d ? *d : Description{};
  }

  fs::path dir_;
  fs::path saved_;
};

// The value of a datum written as Scheme text.
SchemeValue datum(const std::string& text) {
  // The quote in front makes the evaluation return the datum itself: (block heap) comes back as a
  // list and is not called as a procedure.
  auto value = platform::scheme::runProgram({"", "r.scm", "'" + text});
  EXPECT_TRUE(value) << text;
  return value ? *value : SchemeValue{};
}

// The index is the one the reader would be given for the position in the file; it shows up in
// m_relocIndex and in the message for an entry that is no memory description.
ReadResult<DescribedMemory> memoryEntry(const std::string& text, std::int64_t index = 1) {
  return readMemoryEntry(MemoryRelocIndex{index}, datum(text));
}

// Gives one string for either outcome, so that a table of expected messages also catches an entry
// that was accepted. Further messages of the same result are not looked at here.
std::string firstError(const auto& result) {
  return result ? std::string("accepted") : result.error().front();
}

// --- Messages of whole rules files ---------------------------------------------------------

TEST_F(RulesFile, EachFaultIsOneLineNamingTheRulesFile) {
  // Each row is compared with the whole message list, so one fault must give exactly one line. The
  // numbers sit just past their limits: 18446744073709551616 is 2^64, and -9223372036854775809 is
  // one below the smallest signed 64-bit value. The fill 18446744073709551615 is refused although
  // a block size of that value is accepted. Memories are counted from 1, which is why the faulty
  // second entry is shown with index 2, and a newline inside a string is written as \n to keep the
  // line whole.
  const struct {
    const char* entries;
    const char* line;
  } cases[] = {
      {"(block stack (align -2))", "r.scm: expecting positive alignment, got -2"},
      {"(block stack (align 0))", "r.scm: expecting positive alignment, got 0"},
      {"(block stack (size big))", "r.scm: unrecognized construct: (size big)"},
      {"(block 7 (size 4))", "r.scm: not a block description: (block 7 (size 4))"},
      {"(memory a) (memory 5 (fill 0))",
       "r.scm: expecting a memory description in the .scm, perhaps due to mismatched "
       "parentheses, instead found: (MemoryRelocIndex {unMemoryRelocIndex = 2},(memory 5 (fill "
       "0)))"},
      {"(memory m (address (#x4FFF . #x4000)))", "r.scm: end address before start address for: m"},
      {"(memory m (checksum #x0FFF HP41))", "r.scm: unknown checksum function: HP41"},
      {"(memory m (qualifier near) (qualifier far))", "r.scm: multiple qualifiers for memory: 'm'"},
      {"(memory m (section (a a a)))", "r.scm: sections appears multiple times in list: a and a"},
      {"(memory m (type Flash))", "r.scm: unknown section type 'Flash'"},
      {"(memory m (position 1))", "r.scm: invalid position variant: 1"},
      {"(memory m (address-space PROM))",
       "r.scm: unknown address space: \"prom\" (known ones are Flash, ROM, RAM and EEPROM)"},
      {"(memory m (address (-1 . 5)))", "r.scm: number out of range in (address (-1 . 5)) for: m"},
      {"(memory m (address (0 . 18446744073709551616)))",
       "r.scm: number out of range in (address (0 . 18446744073709551616)) for: m"},
      {"(memory m (fill 18446744073709551615))",
       "r.scm: number out of range in (fill 18446744073709551615) for: m"},
      {"(memory m (bank -9223372036854775809))",
       "r.scm: number out of range in (bank -9223372036854775809) for: m"},
      {"(memory m (checksum -1 hp41))", "r.scm: number out of range in (checksum -1 hp41) for: m"},
      {"(memory m (section (a -4)))", "r.scm: number out of range in (a -4) for: m"},
      {"(memory m (section (a (9 . 8))))",
       "r.scm: end address 8 before start address 9 in a section range for: m"},
      {"(block stack (size -1))", "r.scm: number out of range in (size -1) for: stack"},
      {"(block stack (align 18446744073709551616))",
       "r.scm: number out of range in (align 18446744073709551616) for: stack"},
      {"(base-address bp1 ram -128)", "r.scm: number out of range in (base-address bp1 ram -128)"},
      {"(memory m (position \"a\nb\"))", "r.scm: invalid position variant: \"a\\nb\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(messages(std::string("(define memories '(") + c.entries + "))"), Messages{c.line})
        << c.entries;
}

TEST_F(RulesFile, BlocksAreReadBeforeMemoriesAndEndTheReading) {
  // The memory with the bad fill stands first in the list, yet only the block is reported: the
  // faults of blocks and base addresses come out before any memory is read.
  EXPECT_EQ(messages("(define memories '((memory m (fill x)) (block 7) (memory 3)))"),
            Messages{"r.scm: not a block description: (block 7)"});
  EXPECT_EQ(messages("(define memories '((memory m (fill x)) (base-address b) (memory 3)))"),
            Messages{"r.scm: not a base-address description: (base-address b)"});
}

TEST_F(RulesFile, EveryFailingEntryOfTheStageIsReported) {
  // Memory b is fine and adds nothing; a and c each give their message, in list order. One bad
  // memory does not hide the next.
  EXPECT_EQ(messages("(define memories '((memory a (fill x)) (memory b) (memory c (bank y))))"),
            (Messages{"r.scm: unrecognized construct: (fill x)",
                      "r.scm: unrecognized construct: (bank y)"}));
}

TEST_F(RulesFile, InterpreterErrorsComeBackAsMessages) {
  // The program text is empty, so evaluating the expression memories finds no such variable. The
  // error has the same form as the faults of the description itself.
  EXPECT_EQ(messages(""), Messages{"r.scm: unbound variable: memories"});
  EXPECT_EQ(messages("(define a 1) (define b 2)", "a b"),
            Messages{"r.scm: expected a single expression: a b"});
  // The exit comes before the definition and must end neither the test process nor the read
  // without a message.
  EXPECT_EQ(messages("(exit 0)\n(define memories '())"), Messages{"r.scm: rules file called exit"});
  EXPECT_EQ(messages("(define memories 5)"),
            Messages{"r.scm: expecting a list of memory descriptions, instead found: 5"});
  // The dotted tail b makes this an improper list, which is refused as a whole even though its
  // first element is a good memory.
  EXPECT_EQ(
      messages("(define memories '((memory a) . b))"),
      Messages{"r.scm: expecting a list of memory descriptions, instead found: ((memory a) . b)"});
}

TEST_F(RulesFile, AMemoryNameSurvivesTheCLocale) {
  // Copied into a string at once, because the text setlocale returns may be overwritten by the
  // next call to it.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  const Description d = description("(define memories '((memory räm (section dätä))))");
  // Restored before the assertions, since a failing ASSERT returns from the test at once and would
  // leave the C locale to the tests after it.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(d.memories.size(), 1u);
  EXPECT_EQ(memoryName(d.memories[0]), "räm");
  EXPECT_EQ(d.memories[0].m_sectionNames[0].names, std::vector<Bytes>{"dätä"});
}

// --- What a rules file cannot do ----------------------------------------------------------

std::set<std::string> filesIn(const fs::path& dir) {
  // A set, so the comparison does not depend on the order in which the directory is listed.
  // Subdirectories are named but not entered.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

TEST_F(RulesFile, EscapesAreErrorsThatSayWhy) {
  // The two limits are told apart by the programs below: walking one fixed list for ever is
  // expected to run into the time limit, while recursion that never returns and a list of
  // 300000000 elements are expected to hit the allocation limit.
  const std::string time = "r.scm: the evaluation ran past its time limit of 3 seconds";
  const std::string allocation = "r.scm: the evaluation ran past its allocation limit of 32 MiB";
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"(system \"echo x > out.txt\")", "r.scm: system is not available in a rules file"},
      {"(open-input-pipe \"echo x > out.txt\")", "r.scm: unbound variable: open-input-pipe"},
      {"(call-with-output-file \"out.txt\" (lambda (port) (write 1 port)))",
       "r.scm: call-with-output-file is not available in a rules file"},
      {"(call-with-input-file \"/etc/hostname\" read-line)",
       "r.scm: call-with-input-file is not available in a rules file"},
      {"(execl \"/bin/true\" \"true\")", "r.scm: execl is not available in a rules file"},
      {"(let ((end-now (dynamic-func \"_exit\" (dynamic-link)))) end-now)",
       "r.scm: dynamic-func is not available in a rules file"},
      {"(((@ (system foreign) pointer->procedure) (@ (system foreign) void)\n"
       "  ((@ (system foreign) dynamic-func) \"_exit\" (dynamic-link))\n"
       "  (list (@ (system foreign) int))) 0)",
       "r.scm: @ is not available in a rules file"},
      {"(primitive-fork)", "r.scm: primitive-fork is not available in a rules file"},
      {"(kill (getpid) SIGKILL)", "r.scm: kill is not available in a rules file"},
      {"(let loop () (loop))", allocation},
      {"(define l (iota 1000))\n(let loop () (for-each not l) (loop))", time},
      {"(define (f n) (+ 1 (f n)))\n(f 0)", allocation},
      {"(make-list 300000000 1)", allocation},
      {"(module-set! the-root-module 'length (lambda (x) 42))",
       "r.scm: module-set! is not available in a rules file"},
      {"(exit 0)", "r.scm: rules file called exit"},
      {"(primitive-exit 0)", "r.scm: rules file called exit"},
  };
  for (const auto& c : cases) {
    // A harmless definition of memories follows each program, so a program that got through would
    // give a description text here and not the expected message.
    EXPECT_EQ(messages(std::string(c.text) + "\n(define memories '())"), Messages{c.message})
        << c.text;
    // The rules file must still be the only file in the directory; an out.txt left by one of the
    // programs would show here.
    EXPECT_EQ(filesIn(dir_), std::set<std::string>{"r.scm"}) << c.text;
    // No child was made: there is none to wait for.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << c.text;
  }
  // The next evaluation in the process sees Guile as it was.
  EXPECT_EQ(messages("(define memories (if (= (length '(a b)) 2) '() 'changed))"),
            Messages{"description: Memory description \n\n"});
}

// --- The example rules file ------------------------------------------------------------------

std::string exampleText() {
  // The directory is a macro that the build has to define. If the file cannot be opened the text
  // is empty, and the reading then fails with the unbound variable memories.
  std::ifstream in(std::string(VORNALE_EXAMPLES_DIR) + "/nut-page8.scm");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(RulesFile, TheExampleReadsIntoItsDescription) {
  const Description d = description(exampleText());
  // The shown numbers are decimal: 32768 to 36863 is #x8000 to #x8FFF, and 192 to 511 is #x0C0 to
  // #x1FF. The text has no address space, filler or checksum, so those are compared one by one
  // below.
  EXPECT_EQ(show(d),
            R"(Memory description Memory ("rom8",Nothing) key (Nothing,[TEXT,RODATA]))"
            R"( range (32768,36863) sections: SectionDesc ["FAT"] (Just (StartVal 32768)))"
            R"(SectionDesc ["code"] Nothing)"
            R"(Placement ("rom8-tables",Nothing) (Nothing,[RODATA]))"
            R"( [SectionDesc ["tables"] Nothing,SectionDesc ["messages"] Nothing])"
            R"(Memory ("ram",Nothing) key (Nothing,[BSS,DATA]) range (192,511))"
            R"( sections: SectionDesc ["data"] NothingSectionDesc ["bss"] Nothing)"
            "\n"
            R"(Block {b_name = "stack", b_size = 16, b_align = Alignment {alignTo = 1}})"
            "\n"
            R"(BaseAddress {baseAddressName = "registers", baseMemory = "ram", baseOffset = 192})");
  ASSERT_EQ(d.memories.size(), 2u);
  const DescribedMemory& rom = d.memories[0];
  EXPECT_EQ(rom.m_addressSpace, AddressSpace::ROM);
  EXPECT_EQ(rom.m_filler, 0);
  ASSERT_TRUE(rom.m_checksum);
  EXPECT_EQ(rom.m_checksum->chk_adr, 36863u);
  EXPECT_EQ(rom.m_checksum->chk_size, 1u);
  // The checksum function is checked by its result on a few bytes, which tells that the name in
  // the file was resolved to a working function.
  EXPECT_EQ(rom.m_checksum->chk_fun({1, 2, 3}), 1018);
  // Before anything is placed, the free list is the whole range of the memory as one piece.
  EXPECT_EQ(rom.m_freeList, (std::vector<AddressRange>{{32768, 36863}}));
  EXPECT_EQ(d.memories[1].m_relocIndex, MemoryRelocIndex{2});
  EXPECT_EQ(d.memories[1].m_addressSpace, AddressSpace::RAM);
}

TEST_F(RulesFile, TheExampleReadsTheSameWithItsAttributesInAnotherOrder) {
  const Description original = description(exampleText());
  // Only the order and the spelling differ from the example: attributes and entry kinds are mixed
  // and words change case, as in Ram and RAM. The memories keep their order among themselves, rom8
  // before ram, because the comparison below goes by position.
  const Description reordered = description(R"(
(define memories
  '((base-address registers ram #x0C0)
    (memory rom8
            (checksum #x8FFF hp41)
            (section (FAT #x8000) code)
            (fill 0)
            (type rom)
            (placement-group rom8-tables (type rodata) (section tables messages))
            (address-space ROM)
            (address (#x8000 . #x8FFF)))
    (block stack (size 16))
    (memory ram (section data bss) (type RAM) (address-space Ram) (address (192 . 511)))))
)");
  EXPECT_EQ(show(reordered), show(original));
  ASSERT_EQ(reordered.memories.size(), 2u);
  // The shown description leaves fields out, so the memories are also shown one by one, and the
  // checksum address is compared separately.
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(show(reordered.memories[i]), show(original.memories[i]));
  EXPECT_EQ(reordered.memories[0].m_checksum->chk_adr, original.memories[0].m_checksum->chk_adr);
}

TEST_F(RulesFile, TheExampleReadsTheSameWhenComputed) {
  const Description original = description(exampleText());
  // The same description, produced by running code, shows that the file is evaluated and not just
  // parsed. The page end is #x8000 + #xFFF = #x8FFF, page 8 gives the names rom8 and rom8-tables,
  // the stack size is 4 * 4 = 16, and "C0" read in base 16 is 192.
  const Description computed = description(R"(
(define page-start #x8000)
(define (page-end start) (+ start #xFFF))
(define (rom-name page) (string->symbol (string-append "rom" (number->string page))))
(define memories
  (let ((start page-start)
        (end (page-end page-start)))
    (append
     (map (lambda (page)
            `(memory ,(rom-name page)
                     (address (,start . ,end))
                     (address-space ,(string->symbol (string-downcase "ROM")))
                     (type rom)
                     (fill 0)
                     (checksum ,end hp41)
                     (section (FAT ,start) code)
                     (placement-group ,(symbol-append (rom-name page) '-tables)
                                      (type rodata) (section tables messages))))
          '(8))
     `((memory ram (address (#x0C0 . #x1FF)) (address-space ram) (type ram) (section data bss))
       (block stack (size ,(* 4 4)))
       (base-address registers ram ,(string->number "C0" 16))))))
)");
  EXPECT_EQ(show(computed), show(original));
}

// --- Entries
// ---------------------------------------------------------------------------------------

TEST(BlockEntry, ReadsSizesAndAlignments) {
  // A block without attributes gets size 256 and alignment 1. A repeated attribute replaces the
  // earlier one, so 512 followed by 1024 gives 1024. The alignment need not be a power of two, and
  // a size of 0 is accepted, unlike an alignment of 0. The last row is 2^64 - 1, the largest size
  // the field can hold.
  const struct {
    const char* entry;
    std::uint64_t size;
    std::uint64_t align;
  } cases[] = {
      {"(block heap)", 256, 1},
      {"(block stack (size 512) (align 2) (size 1024))", 1024, 2},
      {"(block stack (align 3))", 256, 3},
      {"(block stack (size 0))", 0, 1},
      {"(block stack (size 18446744073709551615))", 18446744073709551615u, 1},
  };
  for (const auto& c : cases) {
    const auto block = readBlockEntry(datum(c.entry));
    ASSERT_TRUE(block) << c.entry;
    EXPECT_EQ(block->b_size, c.size) << c.entry;
    EXPECT_EQ(block->b_align, Alignment{c.align}) << c.entry;
  }
}

// The shape of an attribute is checked before its value: (align -4 1) is unrecognized because it
// has two values, and its negative number is not mentioned. Attributes are read from left to right
// and the first bad one ends the entry, so after (bogus 1) nothing is said about (align -1).
TEST(BlockEntry, RejectsMalformedAttributes) {
  const struct {
    const char* entry;
    const char* message;
  } cases[] = {
      {"(block stack (size 16 32))", "unrecognized construct: (size 16 32)"},
      {"(block stack (align -4 1))", "unrecognized construct: (align -4 1)"},
      {"(block stack size)", "unrecognized construct: size"},
      {"(block stack ())", "unrecognized construct: ()"},
      {"(block stack (bogus 1) (align -1))", "unrecognized construct: (bogus 1)"},
      {"(block)", "not a block description: (block)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readBlockEntry(datum(c.entry)).error(), Messages{c.message}) << c.entry;
}

TEST(BaseAddressEntry, TakesExactlyFourElements) {
  EXPECT_EQ(*readBaseAddressEntry(datum("(base-address bp1 ram 256)")),
            (BaseAddress{"bp1", "ram", 256}));
  // One element too few, one too many and an offset that is no integer all give the same message,
  // which quotes the entry as written.
  for (const char* entry :
       {"(base-address bp1 ram)", "(base-address bp1 ram 256 extra)", "(base-address bp1 ram 2.5)"})
    EXPECT_EQ(readBaseAddressEntry(datum(entry)).error(),
              Messages{"not a base-address description: " + written(datum(entry))});
}

TEST(MemoryEntry, AMemoryWithoutAttributesHasTheStartValues) {
  const auto m = memoryEntry("(memory ram)", 3);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->m_key, (MemoryId{"ram", std::nullopt}));
  EXPECT_EQ(m->m_relocIndex, MemoryRelocIndex{3});
  // The prefix carries the name only. The index 3 is stored in m_relocIndex but enters the prefix
  // only when the memory is position independent.
  EXPECT_EQ(m->m_prefix, (AddressPrefix{std::nullopt, std::nullopt, "ram"}));
  EXPECT_FALSE(m->m_range);
  EXPECT_TRUE(m->m_freeList.empty());
  EXPECT_FALSE(m->m_generateInstances);
}

TEST(MemoryEntry, ScalarAttributes) {
  // Repetition is treated differently from attribute to attribute: the second bank replaces the
  // first, so the prefix has 4, and the flag may be given twice without effect. Because the
  // position is independent, index 2 is put into the prefix.
  const auto m = memoryEntry("(memory page0 (address (0 . 4095)) (address-space ROM) (bank 1) "
                             "(bank 4) (fill -1) (checksum 4095 hp41) (position independent) "
                             "(scatter-to ram0) :generate-instances :generate-instances)",
                             2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->m_originalRange, (AddressRange{0, 4095}));
  EXPECT_EQ(m->m_addressSpace, AddressSpace::ROM);
  EXPECT_EQ(m->m_prefix, (AddressPrefix{MemoryRelocIndex{2}, 4, "page0"}));
  EXPECT_EQ(m->m_filler, -1);
  EXPECT_EQ(m->m_scatterTo, "ram0");
  EXPECT_TRUE(m->m_generateInstances);
  // The later position wins here too: fixed takes the index out of the prefix again.
  EXPECT_EQ(
      memoryEntry("(memory m (position independent) (position fixed))")->m_prefix.adrLoadReloc,
      std::nullopt);
  // A first range of (0 . 0) does not count as already given, so (5 . 5) is taken. After (0 . 9) a
  // second range is an error, as the next test shows.
  EXPECT_EQ(memoryEntry("(memory m (address (0 . 0)) (address (5 . 5)))")->m_range,
            (AddressRange{5, 5}));
}

// Several rows hold two faults to pin down which is named. A reversed second range is reported as
// reversed and not as a second range. A second checksum is refused before its function name is
// looked up, whereas an unknown second qualifier is named as unknown. Of two bad attributes the
// first in the entry comes first. The position words and :generate-instances are matched with
// their case, so Fixed is refused.
TEST(MemoryEntry, ChecksInTheirOrder) {
  const struct {
    const char* entry;
    const char* message;
  } cases[] = {
      {"(memory m (address (0 . 9)) (address (0 . 100)))", "multiple address ranges for: m"},
      {"(memory m (address (0 . 9)) (address (9 . 0)))", "end address before start address for: m"},
      {"(memory m (address (0 5)))", "unrecognized construct: (address (0 5))"},
      {"(memory m (address (0 1 . 5)))", "unrecognized construct: (address (0 1 . 5))"},
      {"(memory m (address-space \"rom\"))", "unrecognized construct: (address-space \"rom\")"},
      {"(memory m (checksum 1 hp41) (checksum 1 nosuch))", "multiple checksums defined for: m"},
      {"(memory m (qualifier const))", "unknown qualifier: 'const'"},
      {"(memory m (qualifier far) (qualifier nosuch))", "unknown qualifier: 'nosuch'"},
      {"(memory m (scatter-to b) (scatter-to b))",
       "scatter-to can only be specified once for a memory"},
      {"(memory m (fill x) (section 5))", "unrecognized construct: (fill x)"},
      {"(memory m (:generate-instances))", "unrecognized construct: (:generate-instances)"},
      {"(memory m :Generate-Instances)", "unrecognized construct: :Generate-Instances"},
      {"(memory m (position Fixed))", "invalid position variant: Fixed"},
      {"(memroy m)",
       "expecting a memory description in the .scm, perhaps due to mismatched "
       "parentheses, instead found: (MemoryRelocIndex {unMemoryRelocIndex = 1},(memroy m))"},
      {"(memory \"m\")",
       "expecting a memory description in the .scm, perhaps due to mismatched "
       "parentheses, instead found: (MemoryRelocIndex {unMemoryRelocIndex = 1},(memory \"m\"))"},
      {"(block . x)",
       "expecting a memory description in the .scm, perhaps due to mismatched "
       "parentheses, instead found: (MemoryRelocIndex {unMemoryRelocIndex = 1},(block . x))"},
      {"(memory m (placement-group g))", "unrecognized construct: (placement-group g)"},
      {"(memory m (placement-group g (type rom)))", "expecting section list with placement-group"},
      {"(memory m (placement-group g (sections a)))",
       "expecting section list with placement-group"},
      {"(memory m (placement-group g (type rom) (section a) (section b)))",
       "unrecognized construct: (placement-group g (type rom) (section a) (section b))"},
      {"(memory m (type text data))", "unrecognized construct: (type text data)"},
      {"(memory m (type 5))", "unrecognized section type: 5"},
      {"(memory m (section (a b a)))", "section appears multiple times in list: a"},
      {"(memory m (section ()))", "unrecognized section description: ()"},
      {"(memory m (section \"a\"))", "unrecognized section description: \"a\""},
      {"(memory m (section (a \"b\")))", "unrecognized section description: (a \"b\")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstError(memoryEntry(c.entry)), c.message) << c.entry;
}

TEST(MemoryEntry, EveryBadNameOrWordOfOneListIsReported) {
  // The list is read to its end: a, b and x are passed over and both bad elements are reported in
  // list order. The same holds for the words of a type list.
  EXPECT_EQ(memoryEntry("(memory m (section (a 1 b \"c\" x)))").error(),
            (Messages{"not a section: 1", "not a section: \"c\""}));
  EXPECT_EQ(memoryEntry("(memory m (type (text nosuch rodata Flash)))").error(),
            (Messages{"unknown section type 'nosuch'", "unknown section type 'Flash'"}));
}

// Section attributes add up, one entry from the first and three from the second. A trailing number
// is a start address for the names before it, a trailing pair is a range, and (5) is an entry with
// an address but no name. Types do not add up: the later RAM replaces text and rodata.
TEST(MemoryEntry, SectionsAndTypes) {
  const auto m = memoryEntry("(memory m (section a) (section (b c 4096) (d (0 . 255)) (5)) "
                             "(type (text rodata)) (type RAM))");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->m_sectionNames.size(), 4u);
  EXPECT_EQ(m->m_sectionNames[0], (SectionDesc{{"a"}, std::nullopt}));
  EXPECT_EQ(m->m_sectionNames[1], (SectionDesc{{"b", "c"}, StartVal{4096}}));
  EXPECT_EQ(m->m_sectionNames[2], (SectionDesc{{"d"}, *RangeVal::of(0, 255)}));
  EXPECT_EQ(m->m_sectionNames[3], (SectionDesc{{}, StartVal{5}}));
  EXPECT_EQ(m->m_placementKey.kinds, (std::vector<SectionType>{BSS, DATA}));
  // Each word is expanded in turn and duplicates are kept: any gives four types, and rom adds TEXT
  // and RODATA once more.
  EXPECT_EQ(memoryEntry("(memory m (type (any rom)))")->m_placementKey.kinds,
            (std::vector<SectionType>{TEXT, RODATA, BSS, DATA, TEXT, RODATA}));
}

// Attributes take effect in the order written. Group g1 stands before the qualifier and gets none,
// while g2 stands after it and gets Near. The type of a group is its own, so the memory's rom does
// not reach g2. Group g3 gives no type and has an empty key, without the qualifier that is already
// set.
TEST(MemoryEntry, ATypedGroupTakesTheQualifierGivenBeforeIt) {
  const auto m =
      memoryEntry("(memory m (placement-group g1 (type data) (section)) (qualifier near) "
                  "(type rom) (placement-group g2 (type data) (section a)) "
                  "(placement-group g3 (section b)))");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->m_placementGroups.size(), 3u);
  EXPECT_EQ(m->m_placementGroups[0].placementKey, (PlacementKey{std::nullopt, {DATA}}));
  EXPECT_EQ(m->m_placementGroups[1].placementKey, (PlacementKey{Qualifier::Near, {DATA}}));
  EXPECT_EQ(m->m_placementGroups[2].placementKey, PlacementKey{});
  EXPECT_EQ(m->m_placementGroups[1].sections, (std::vector<SectionDesc>{{{"a"}, std::nullopt}}));
  EXPECT_EQ(m->m_placementKey, (PlacementKey{Qualifier::Near, {TEXT, RODATA}}));
}

TEST(MemoryEntry, QualifierWordsAreTheMemoryAndFunctionQualifiers) {
  // Qualifier words are matched without regard to case, unlike the position words.
  EXPECT_EQ(memoryEntry("(memory m (qualifier NEAR))")->m_placementKey.qualifier, Qualifier::Near);
  EXPECT_EQ(memoryEntry("(memory m (qualifier nonbankedfunction))")->m_placementKey.qualifier,
            Qualifier::NonBankedFunction);
  EXPECT_EQ(memoryEntry("(memory m (qualifier vram))")->m_placementKey.qualifier, Qualifier::VRAM);
  EXPECT_EQ(firstError(memoryEntry("(memory m (qualifier plainfunction))")),
            "unknown qualifier: 'plainfunction'");
}

TEST(Messages, PrefixLowersTheFirstCharacterAndKeepsOneLine) {
  EXPECT_EQ(prefixMessage("cfg/rules.scm", "Unbound variable: x"),
            "cfg/rules.scm: unbound variable: x");
  // The first character is lowered as a character and not as a byte: Ä takes two bytes in UTF-8.
  // The newline becomes a backslash and an n, so the message stays on one line.
  EXPECT_EQ(prefixMessage("r.scm", "Ärger\nzwei"), "r.scm: ärger\\nzwei");
  // An empty message stays empty and does not even get the file name.
  EXPECT_EQ(prefixMessage("r.scm", ""), "");
}

} // namespace
} // namespace description_test
} // namespace vornale::translator::linker
