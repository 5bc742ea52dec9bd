// tavrel, the debugger.

#include "debugger/main/debugger_main.hpp"

int main() { vornale::debugger::main::debuggerMain(); }
