# A bare generator expression is a call's argument only when it is the sole one.
for src in ("print(x for x in [1],)", "print(1, x for x in [1])", "print(x for x in [1], 1)",
            "print(*[1], x for x in [1])", "f(a=1, x for x in [1])", "class C(x for x in [1], y): pass",
            "o.m(1, x for x in [1])"):
    try:
        compile(src, "<s>", "exec")
        print("compiled", src)
    except SyntaxError as e:
        print("SyntaxError", e.args[0], src)
print(list(x * 2 for x in [1, 2]), sum(x for x in range(4)), sorted((x for x in "ba"), reverse=True))
print(max((x for x in [3, 1]), key=abs), "-".join(c for c in "ab"))
