-- Stops at main, steps one instruction and evaluates an expression there.
local db = require "db"
db:breakInsert("main")
db:run()
db:stepInstruction()
print(db:evaluateExpression("1+1").value)
