-- Stops at main, steps one instruction and evaluates an expression there.
-- A run command returns once the program runs; the stop comes later, as a
-- notification, and the script waits for it (10 s at most) before the
-- next command. The thread is told stopped a moment before run control
-- takes it as stopped, so a step refused as "target is running" is tried
-- again within the same 10 s.
local db = require "db"
db:enableNotifications(true)

local function awaitStop()
  local deadline = os.time() + 10
  while os.time() < deadline do
    for _, record in ipairs(db:collectNotifications()) do
      if record.type == "async" and record.class == "stopped" then
        return
      end
    end
  end
  error("the program did not stop")
end

local function stepOnce()
  local deadline = os.time() + 10
  repeat
    local stepped, failure = pcall(db.stepInstruction, db)
    if stepped then
      return
    end
    if not tostring(failure):find("target is running", 1, true) then
      error(failure)
    end
  until os.time() >= deadline
  error("the step was refused until the end")
end

db:breakInsert("main")
db:run()
awaitStop()
stepOnce()
awaitStop()
print(db:evaluateExpression("1+1").value)
