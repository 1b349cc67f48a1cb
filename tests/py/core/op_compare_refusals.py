# Order comparisons between types that do not compare: asked of the left
# operand only, the message names the comparison's method and both types.
class Plain:
    pass


left_right = [(1, "a"), ("a", 1), (None, None), ({}, {}), ([1], (1,)), ((1,), [1]),
              (Plain(), Plain()), (1.5, None), (b"a", "a"), ({1}, [1]), (len, len)]
cmps = [("<", lambda a, b: a < b), ("<=", lambda a, b: a <= b), (">", lambda a, b: a > b),
        (">=", lambda a, b: a >= b)]
for a, b in left_right:
    row = []
    for name, fn in cmps:
        try:
            fn(a, b)
            row.append(name + " answered")
        except TypeError as e:
            row.append(str(e))
    print(" | ".join(row))
# Equality never refuses: unrelated types are unequal, identity is equal.
p = Plain()
print(1 == "1", None == 0, p == p, p != p, [1] == (1,), {} != [], len == len)
# A refusal inside a sort or inside a chained comparison is the same error.
for fn in [lambda: sorted([3, "a", 1]), lambda: 1 < 2 < "x", lambda: max(1, None)]:
    try:
        fn()
    except TypeError as e:
        print("indirect:", e)
