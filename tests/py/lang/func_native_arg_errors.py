# Argument errors of built-in functions and methods use the runtime's texts.
def show(fn):
    try:
        fn()
    except Exception as e:
        print(type(e).__name__ + ":", e)


show(lambda: len())
show(lambda: len([], []))
show(lambda: abs(x=1))
show(lambda: isinstance(1))
show(lambda: [].append())
show(lambda: [].append(1, 2))
show(lambda: sorted([3, 1], 1))
show(lambda: [].sort(1))
show(lambda: [].sort(keys=len))
show(lambda: "a".join())
show(lambda: next(iter([]), 0))
