# f-string fields call str() or repr() of user objects; escapes in the
# literal part and raw f-strings.
class P:
    def __init__(self, x):
        self.x = x

    def __str__(self):
        return f"P<{self.x}>"

    def __repr__(self):
        return f"P({self.x!r})"


p = P("q")
print(f"{p} {p!s} {p!r} {[p]} {p.x}")
print(f"tab\there {p.x}\n next line", f"\x41{p.x}\u00e9")
print(fr"\d+{p.x}\n", rf"{p.x}\t")
print(f"{p!s:>8}|{p!r:<8}|")
n = 7
print(f"{n:=+6}|{-n:=6}|{n:06.2f}|{n:^+7}|{12345678901234567890:,}")
print(f"{'nested ' + f'{n}'}", f"{n}{{}}{n}")
