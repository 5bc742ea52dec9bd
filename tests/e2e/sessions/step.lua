-- Stops at main, steps one instruction and evaluates an expression there.
db:breakInsert("main")
db:run()
db:stepInstruction()
print(db:evaluateExpression("1+1").value)
