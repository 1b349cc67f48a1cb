# Several f-strings in one expression, in containers and calls.
a, b = 1, "two"
parts = [f"{a}", f"{b}", f"{a}{b}"]
print(parts, {f"k{a}": f"v{b}"}, (f"{a}",))
print(len(f"{b * 3}"), f"{a}".join(["x", "y"]), f"{b}".upper())
print(" ".join(f"{i}:{c}" for i, c in enumerate(b)))
print(f"{a}" == "1", f"{a}" + f"{a}" * 2)


def label(v, width=5):
    return f"[{v:>{width}}]"


print(label(a), label(b, 7), label("x", width=2))
