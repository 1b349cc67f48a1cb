# eval, exec and compile with their namespaces and modes.
print(eval("1 + 1"), eval("x", {"x": 3}), eval("a + b", {"a": 1}, {"b": 2}))
d = {}
print(exec("x = 5\ny = x * 2", d), d["x"], d["y"])
g, loc = {"x": 1}, {}
exec("y = x + 1", g, loc)
print(loc, "y" in g)
exec("def f(n):\n    return n * k\nk = 3\n", d)
print(d["f"](4))
exec("class C:\n    v = 7\n    def m(self):\n        return self.v\n", d)
print(d["C"]().m())

c = compile("a * 2", "f", "eval")
print(type(c).__name__, eval(c, {"a": 4}), eval(c, {"a": "s"}))
c = compile("r = [i * i for i in range(n)]", "f", "exec")
ns = {"n": 4}
print(exec(c, ns), ns["r"])
exec(compile("1 + 1", "s", "single"))
exec(compile("for i in range(2): i\n", "s", "single"))
print(eval(b"2 ** 10"), eval("5 "))

try:
    compile("1 +", "f", "eval")
except SyntaxError:
    print("SyntaxError from compile")
try:
    eval("x = 1")
except SyntaxError:
    print("SyntaxError: eval takes an expression")
glob = "module global"
print(eval("glob"))
exec("glob = 'rebound'")
print(glob)
exec("import _module_for_exec as m2\nm2.mark = 1", d)
print(d["m2"].mark)
