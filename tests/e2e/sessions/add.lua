-- Adds the console command "hello".
local db = require "db"
db:addCommand("hello", function() print("hello from the added command") end)
