# Compile time: a generated 1000-line module (functions, branches, literals) compiled several times.
parts = []
for i in range(200):
    parts.append("def f%d(a):\n    if a > %d:\n        a = a - 1\n    return a + %d\n\n" % (i, i, i))
source = "".join(parts)
parts = None
for _ in range(5):
    code = compile(source, "gen.py", "exec")
    code = None
code = compile(source, "gen.py", "exec")
ns = {}
exec(code, ns)
print(source.count("\n"), ns["f10"](12))
