# Identity and membership tests.
a = [1, 2]
b = a
c = [1, 2]
print(a is b, a is c, a is not c, a == c)
print(None is None, type(None) is type(None))
print(2 in a, 3 in a, 3 not in a, "b" in "abc", "bc" in "abc", "x" not in "abc")
print(1 in {1: "a"}, "a" in {1: "a"}, 2 in {1, 2}, (1, 2) in [(1, 2)])
print("" in "abc", [] in [[]], 2 in range(5), 7 in range(0, 10, 3), 6 in range(0, 10, 3))


class Has:
    def __contains__(self, x):
        return x == "secret"


print("secret" in Has(), "other" in Has(), "other" not in Has())
e = ()
print(e is tuple(), len(e))
x = object()
print(x is x, x in [x], x in [object()])
s = "interned"
print(s == "inter" + "ned")
