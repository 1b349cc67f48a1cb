# __iter__ / __next__: iterator classes in for, list, sum, unpacking, zip.
class Countdown:
    def __init__(self, start):
        self.n = start

    def __iter__(self):
        return self

    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n + 1


for x in Countdown(3):
    print(x)
print(list(Countdown(4)), sum(Countdown(10)))
a, b = Countdown(2)
print(a, b)
print(list(zip(Countdown(3), "abc")))


class Deck:
    def __init__(self, cards):
        self.cards = cards

    def __iter__(self):
        return iter(self.cards)


d = Deck(["A", "K", "Q"])
print(list(d), list(d), "K" in d, max(d))
it = iter(Countdown(2))
print(next(it), next(it))
try:
    next(it)
except StopIteration:
    print("done")


class Squares:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        for i in range(self.n):
            yield i * i


print(list(Squares(5)), sorted(Squares(4), reverse=True))
