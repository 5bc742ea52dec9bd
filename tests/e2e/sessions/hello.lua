-- Prints its first argument, which the debugger library sets.
require "db"
print(arg[1])
