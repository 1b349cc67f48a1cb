# Truth values of built-in objects and objects with __bool__ / __len__.
values = [0, 1, -1, 0.0, 2.5, "", "a", [], [0], (), (0,), {}, {0: 0}, set(), None, True, False, range(0), range(1)]
print([bool(v) for v in values])


class Empty:
    def __len__(self):
        return 0


class Falsy:
    def __bool__(self):
        return False


class Plain:
    pass


print(bool(Empty()), bool(Falsy()), bool(Plain()))
print(Empty() or "fallback", type(Falsy() and "unreached").__name__)
if not Empty():
    print("Empty is false")
n = 0
while Falsy():
    n += 1
print(n)
print(all([1, 2]), all([1, 0]), any([0, ""]), any([0, 3]), all([]), any([]))
print(True + True, True * 3, False - 1, int(True), 1 == True, 0 == False)
