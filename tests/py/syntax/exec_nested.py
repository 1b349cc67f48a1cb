# exec and eval inside exec'd code, generators and classes made by exec, and
# builtins reachable from a bare globals dict.
ns = {}
exec("def gen(n):\n    for i in range(n):\n        yield i * i\n", ns)
print(list(ns["gen"](4)))
exec("inner = {}\nexec('z = 40 + 2', inner)\nresult = inner['z']", ns)
print(ns["result"], eval("eval('1 + 1') * 3"))
exec("print(len('abc'), max(1, 5), sorted('cab'))", {})
exec("class K:\n    def __init__(self, v):\n        self.v = v\nk = K(3)\n", ns)
print(ns["k"].v, type(ns["k"]).__name__)
try:
    exec("return 5")
except SyntaxError:
    print("SyntaxError: return outside function")
code = compile("total = sum(values)", "calc", "exec")
for values in ([1, 2], [3, 4, 5]):
    env = {"values": values}
    exec(code, env)
    print(env["total"])
