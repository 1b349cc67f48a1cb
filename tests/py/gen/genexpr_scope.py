# Generator expressions see their enclosing function's variables late.
def make():
    k = 1
    g = (x * k for x in range(3))
    k = 10
    return g


print(list(make()))

funcs = [lambda: i for i in range(3)]
print([f() for f in funcs])
funcs = [lambda i=i: i for i in range(3)]
print([f() for f in funcs])


def outer():
    total = 0
    for part in ([1, 2], [3]):
        total += sum(v + total for v in part)
    return total


print(outer())

x = "global"
print(list(x for x in "ab"), x)
