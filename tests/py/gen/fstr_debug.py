# The = form puts the expression text before the value, formatted with str
# (CPython uses repr there), so the expectation is written out.
x, s = 7, "text"
print(f"{x=}")
print(f"{s=}")
print(f"{x + 1=}")
print(f"{s=:>6}|")
print(f"{x=!r} {s=!r}")
print(f"{[x, s]=}")
