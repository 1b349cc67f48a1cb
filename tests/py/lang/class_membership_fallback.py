# "in" uses __contains__, else iteration through __iter__, else __getitem__.
class WithContains:
    def __contains__(self, x):
        return x % 2 == 0


class WithIter:
    def __iter__(self):
        return iter([1, 2, 3])


class WithGetitem:
    def __getitem__(self, i):
        if i > 3:
            raise IndexError(i)
        return i * i


for obj in (WithContains(), WithIter(), WithGetitem()):
    print(type(obj).__name__, [x in obj for x in range(5)])
print(list(WithGetitem()), sorted(WithIter(), reverse=True))
print(max(WithGetitem()), sum(WithIter()), tuple(WithGetitem()))
a, b, c, d = WithGetitem()
print(a, b, c, d)
