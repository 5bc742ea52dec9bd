-- Prints its first argument.
print(arg[1])
