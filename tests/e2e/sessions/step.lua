-- Stops at main, steps one instruction and evaluates an expression there.
-- A run command returns once the program runs; the stop comes later, as a
-- notification, and the script waits for it (10 s at most) before the
-- next command. The thread is stopped by the time the notification comes,
-- so the step that follows it is taken at once.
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

db:breakInsert("main")
db:run()
awaitStop()
db:stepInstruction()
awaitStop()
print(db:evaluateExpression("1+1").value)
