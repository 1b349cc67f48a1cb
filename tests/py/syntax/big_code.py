# Generated sources that stretch the bytecode format (long jumps both ways,
# many locals, constants and names, deep if/elif chains and nesting).
def build_chain(n):
    lines = ["def pick(v):"]
    for i in range(n):
        lines.append(("    if" if i == 0 else "    elif") + " v == %d:" % i)
        lines.append("        return 'r%d' + str(v * %d)" % (i, i + 100000))
    lines.append("    return None")
    return "\n".join(lines)


def build_locals(n):
    body = ["def many():"]
    body += ["    v%d = %d" % (i, i * 3) for i in range(n)]
    body.append("    total = 0")
    body.append("    for k in range(3):")
    body += ["        total += v%d * k" % i for i in range(n)]
    body.append("    return total, v0, v%d" % (n - 1))
    return "\n".join(body)


def build_consts(n):
    items = ["%d.5" % i for i in range(n)] + ["'s%d'" % i for i in range(n)] + ["%d" % (10 ** 12 + i) for i in range(n)]
    return "values = []\n" + "\n".join("values.append(%s)" % v for v in items)


ns = {}
exec(build_chain(120), ns)
print([ns["pick"](v) for v in (0, 1, 64, 119, 120)])
exec(build_locals(40), ns)
print(ns["many"]())
exec(build_consts(200), ns)
vals = ns["values"]
print(len(vals), vals[0], vals[199], vals[200], vals[-1])

loop = "\n".join(["def loop(n):", "    out = 0", "    i = 0", "    while i < n:"]
                 + ["        out += i * %d" % j for j in range(60)]
                 + ["        i += 1", "        if i == 7:", "            continue", "    return out"])
exec(loop, ns)
print(ns["loop"](10))
deep = "x = " + "(" * 40 + "1" + ")" * 40 + "\n" + "\n".join("    " * i + "if True:" for i in range(30)) \
    + "\n" + "    " * 30 + "y = x + 1"
exec(deep, ns)
print(ns["y"])
