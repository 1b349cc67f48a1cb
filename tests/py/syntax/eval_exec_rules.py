# Where eval, exec and compile follow their own rules (CPython differs), so
# the expectation is written out: the mode names, non-dict namespaces, any
# readable buffer as source, leading blanks being an indent, the current locals being the module's inside a
# function, and a compiled code object adopting the globals it last ran with.
for step in (lambda: compile("1", "f", "run"),
             lambda: eval("1", []),
             lambda: eval("1", None, [])):
    try:
        step()
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
print(eval(bytearray(b"1 + 2")), eval(memoryview(b"3")))
try:
    eval(" 5")
except IndentationError as e:
    print("IndentationError", e)

x = "module x"


def f():
    x = "local x"
    return eval("x")


print(f())

c = compile("def get():\n    return name\n", "f", "exec")
first, second = {"name": "first"}, {"name": "second"}
exec(c, first)
print(first["get"]())
exec(c, second)
print(first["get"](), second["get"]())
