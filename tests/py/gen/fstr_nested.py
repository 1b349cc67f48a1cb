# f-strings inside f-string expressions, and values that print with braces.
a, w = 5, "x"
print(f"{f'{a}'}", f"{str(a) + f'{w}'}")
print(f"{ {1: 2} }", f"{ {'s'} }", f"{({1, 2} & {2})}")
print(f"{a}" * 2, (f"{a}" + f"{w}").upper())
t = (1, 2)
print(f"{t}", f"{t[0]}{t[1]}", f"{[t]}")
