-- A script that does not compile: the call is never closed.
print("never shown"
