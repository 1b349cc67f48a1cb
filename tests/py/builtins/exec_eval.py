# exec, eval, compile, globals and locals, against CPython.
print(eval("1 + 1"), eval("x * 2", {"x": 21}), eval("y", {"y": 1}, {"y": 2}))
d = {}
exec("x = 5\ny = x + 1", d)
print(d["x"], d["y"], "x" in globals())
exec("z = 7")
print(z)
g = {"a": 4}
c = compile("a * 2", "f", "eval")
print(eval(c, g), eval(c, {"a": "s"}))
c2 = compile("b = a + 1", "f", "exec")
exec(c2, g)
print(g["b"])
exec(compile("q = 3", "<s>", "single"))
print(q)
for mode in ["run", "x"]:
    try:
        compile("1", "f", mode)
    except ValueError:
        print("ValueError", mode)
for bad in [[], 5]:
    try:
        eval("1", bad)
    except TypeError:
        print("TypeError", type(bad).__name__)
try:
    eval("1 +")
except SyntaxError:
    print("SyntaxError")
try:
    exec("raise KeyError('k')")
except KeyError as e:
    print("KeyError", e.args)
print(eval(b"2 ** 8"), eval("'text'"), exec("1") is None)

counter = 0


def bump():
    global counter
    counter += 1
    return globals() is g2


g2 = globals()
print(bump(), counter, globals()["counter"], "bump" in globals())


print(locals() is globals())
ns = {"items": []}
exec("for i in range(3):\n    items.append(i * i)\n", ns)
print(ns["items"])
