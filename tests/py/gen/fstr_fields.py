# f-string fields where the lexer must tell a conversion from !=, the format
# part from the expression, and nested format parts built from expressions.
a, b, x, w = 1, 2, "v", 6
d = {"a": "dv"}
print(f"{a!=b} {a != b!r} {x:=^5} {d['a']:>{w}} {x,} {a,b}")
print(f"{'a' if a else 'b':>3}|{a:{'<'}{w}}|{3:{w}d}")
print(f"{[k for k in 'ab']}", f"{ {'k': a}['k'] + 1 }", f"{(a, b)!r:>10}")
print(f"{a}" f"{b}" f"{x!r}", f"{a:0{w}}", f"{-a:+}")
print(f"{3.5!s:>6}", f"{2**10:_}" if False else "", f"{255:#06x}")
