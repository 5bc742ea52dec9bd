-- Runs the loaded program and prints the class of every asynchronous
-- record, in order, until the program has exited normally; gives up
-- after 10 s.
local db = require "db"
db:enableNotifications(true)
db:consoleCommand("run")
local deadline = os.time() + 10
local exited = false
while not exited and os.time() < deadline do
  for _, record in ipairs(db:collectNotifications()) do
    if record.type == "async" then
      print(record.class)
      if record.class == "stopped" and record.value.reason == "exited-normally" then
        exited = true
      end
    end
  end
end
