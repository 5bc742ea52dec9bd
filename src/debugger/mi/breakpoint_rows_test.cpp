// The MI rows that create breakpoints and set their conditions:
// break-insert's options and locations, and break-condition.

#include "debugger/mi/decoder_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::breakpoint_rows_test {
namespace {

std::string decoded(std::string_view line) { return test::decodedNut(line); }

void expectRows(const std::vector<test::DecodedRow>& rows) { test::expectDecodedNut(rows); }

const std::string commonOptionsOrEnd =
    "\"--frame\", \"--thread\", \"--thread-group\" or end of input";
const std::string optionLetters = "'a', 'c', 'd', 'f', 'h', 'i', 'p' or 't'";

TEST(MIBreakInsertRows, ReadOptionsInOrderWithRepeats) {
  expectRows({
      {"break-insert main", "Break [] (SymbolLocation \"main\") Nothing"},
      {"break-insert -t -d main",
       "Break [TemporaryBreakpoint,DisabledBreakpoint] (SymbolLocation \"main\") Nothing"},
      // A letter needs no blank after it: d is the location, main is left.
      {"break-insert -td main", "error: unexpected 'm', expecting " + commonOptionsOrEnd},
      {"break-insert -t -t -d x", "Break [TemporaryBreakpoint,TemporaryBreakpoint,"
                                  "DisabledBreakpoint] (SymbolLocation \"x\") Nothing"},
      {"break-insert -i 3 -i 4 x",
       "Break [BreakpointIgnore 3,BreakpointIgnore 4] (SymbolLocation \"x\") Nothing"},
      {"break-insert -h -f -a -p 2 x", "Break [HardwareBreakpoint,AllowPendingBreakpoint,"
                                       "TracePoint,BreakpointSpecificThread 2] "
                                       "(SymbolLocation \"x\") Nothing"},
      // The condition is one argument, a word or a C string, as GDB's machine
      // interface takes an option's value; what follows it is read on.
      {"break-insert -c x>5 main",
       "Break [BreakpointCondition \"x>5\" \"x>5\"] (SymbolLocation \"main\") Nothing"},
      {"break-insert -c 0 *0x000a",
       "Break [BreakpointCondition \"0\" \"0\"] (AddressLocation \"@10\" Nothing) Nothing"},
      {"break-insert -c 1==0 *main+1", "Break [BreakpointCondition \"1==0\" \"1==0\"] "
                                       "(AddressLocation \"*main+1\" Nothing) Nothing"},
      {"break-insert -c x>5 -i 3 -t main", "Break [BreakpointCondition \"x>5\" \"x>5\","
                                           "BreakpointIgnore 3,TemporaryBreakpoint] "
                                           "(SymbolLocation \"main\") Nothing"},
      {"break-insert -i 3 -c -1 main", "Break [BreakpointIgnore 3,BreakpointCondition \"-1\" "
                                       "\"-1\"] (SymbolLocation \"main\") Nothing"},
      {"break-insert -c\tx main",
       "Break [BreakpointCondition \"x\" \"x\"] (SymbolLocation \"main\") Nothing"},
      // Blanks within the condition need the C string; a word cut short
      // leaves the rest of the condition to be read as the location.
      {"break-insert -c x > 5 main", "error: unexpected end of input, expecting break location"},
      {"break-insert -c x+ main", "error: unexpected '+', expecting end of input"},
      {"break-insert -c \"x >\" main", "error: unexpected '>', expecting end of input"},
      {"break-insert -c \"x  ==  5\" main",
       "Break [BreakpointCondition \"x  ==  5\" \"x==5\"] (SymbolLocation \"main\") Nothing"},
      {"break-insert -tmain", "Break [TemporaryBreakpoint] (SymbolLocation \"main\") Nothing"},
      {"break-insert -t -i 3 foo.c:9",
       "Break [TemporaryBreakpoint,BreakpointIgnore 3] (FileLocation (Just \"foo.c\") 9) Nothing"},
      {"break-insert -x main", "error: unexpected 'x', expecting " + optionLetters},
      {"break-insert --", "error: unexpected '-', expecting " + optionLetters},
      {"break-insert -T", "error: unexpected 'T', expecting " + optionLetters},
      {"break-insert -", "error: unexpected end of input, expecting " + optionLetters},
      {"break-insert -5", "error: unexpected '5', expecting " + optionLetters},
      {"break-insert -p x", "error: unexpected 'x', expecting thread number"},
      {"break-insert -i x", "error: unexpected 'x', expecting '0' or integer"},
      {"break-insert -c", "error: unexpected end of input, expecting \"expression\" or '\"'"},
      // break-insert admits no language: the option is a dash and a letter.
      {"break-insert --language c main", "error: unexpected '-', expecting " + optionLetters},
      {"break-insert main --thread 1", "Break [] (SymbolLocation \"main\") Nothing | thread id 1"},
  });
  // Nothing after the name: a context option, an option's dash or a
  // location could start here. The location's forms all fail at the start,
  // so their label stands for them.
  EXPECT_EQ(decoded("break-insert"),
            "error: unexpected end of input, expecting \"--frame\", \"--thread\", "
            "\"--thread-group\", '-' or break location");
}

std::string pastLine(const std::string& line) {
  return "error: line number " + line + " is out of range (0 to 9223372036854775807)";
}

TEST(MIBreakInsertRows, ReadLinespecsWithAnOptionalOn) {
  expectRows({
      {"break-insert foo.c:12", "Break [] (FileLocation (Just \"foo.c\") 12) Nothing"},
      {"break-insert my file.c:7", "Break [] (FileLocation (Just \"my file.c\") 7) Nothing"},
      {"break-insert on main", "Break [] (SymbolLocation \"main\") Nothing"},
      {"break-insert on foo.c:12", "Break [] (FileLocation (Just \"foo.c\") 12) Nothing"},
      {"break-insert on x.c:3", "Break [] (FileLocation (Just \"x.c\") 3) Nothing"},
      {"break-insert on", "Break [] (SymbolLocation \"on\") Nothing"},
      {"break-insert once", "Break [] (SymbolLocation \"once\") Nothing"},
      {"break-insert onion.c:5", "Break [] (FileLocation (Just \"onion.c\") 5) Nothing"},
      {"break-insert on\tmain", "Break [] (SymbolLocation \"main\") Nothing"},
      {"break-insert main+4", "Break [] (AddressLocation \"main+4\" Nothing) Nothing"},
      {"break-insert 0x100", "Break [] (AddressLocation \"256\" Nothing) Nothing"},
      // The file and line form gives its text back; main.c is then read as
      // an expression, which ends at the ':'.
      {"break-insert foo.c:x", "error: unexpected ':', expecting " + commonOptionsOrEnd},
      // A line past its range is refused as such, never read in another form.
      {"break-insert foo.c:18446744073709551648", pastLine("18446744073709551648")},
      {"break-insert on foo.c:9223372036854775808", pastLine("9223372036854775808")},
      {"break-insert --line 9223372036854775808", pastLine("9223372036854775808")},
      {"break-insert foo.c:9223372036854775807",
       "Break [] (FileLocation (Just \"foo.c\") 9223372036854775807) Nothing"},
  });
}

TEST(MIBreakInsertRows, ReadTheLocationFormsThatMIClientsSend) {
  expectRows({
      {"break-insert --source src/prog.s --line 12",
       "Break [] (FileLocation (Just \"src/prog.s\") 12) Nothing"},
      {"break-insert --line 12 --source src/prog.s",
       "Break [] (FileLocation (Just \"src/prog.s\") 12) Nothing"},
      {"break-insert -t --line 12",
       "Break [TemporaryBreakpoint] (FileLocation Nothing 12) Nothing"},
      {"break-insert --function main", "Break [] (SymbolLocation \"main\") Nothing"},
      {"break-insert --source prog.s",
       "error: an explicit location needs --line, --function or --label"},
      {"break-insert \"src/prog.s:12\"",
       "Break [] (FileLocation (Just \"src/prog.s\") 12) Nothing"},
      {"break-insert \"\\\"src/prog.s:12\\\"\"",
       "Break [] (FileLocation (Just \"src/prog.s\") 12) Nothing"},
      {"break-insert -t \"main\"", "Break [TemporaryBreakpoint] (SymbolLocation \"main\") Nothing"},
  });
}

TEST(MIBreakConditionRows, ReadANumberAndAnOptionalCondition) {
  expectRows({
      {"break-condition 2", "Condition (BPNo 2) Nothing"},
      {"break-condition 2 x>5", "Condition (BPNo 2) (Just \"x>5\" \"x>5\")"},
      {"break-condition 2 x  >  5", "Condition (BPNo 2) (Just \"x  >  5\" \"x>5\")"},
      {"break-condition 2 \" x > 5 \"", "Condition (BPNo 2) (Just \"x > 5\" \"x>5\")"},
      {"break-condition 2 x>5 )",
       "error: unexpected ')', expecting \"--frame\", \"--language\", \"--thread\", "
       "\"--thread-group\" or end of input"},
      {"break-condition", "error: unexpected end of input, expecting \"--frame\", \"--language\", "
                          "\"--thread\", \"--thread-group\" or breakpoint number"},
      {"break-condition --language c 2 x>5", "Condition (BPNo 2) (Just \"x>5\" \"x>5\")"},
      {"break-condition 2 x>5 --language c", "Condition (BPNo 2) (Just \"x>5\" \"x>5\")"},
  });
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi::breakpoint_rows_test
