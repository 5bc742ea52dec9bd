-- Adds the console command "hello".
db:addCommand("hello", function() print("hello from the added command") end)
