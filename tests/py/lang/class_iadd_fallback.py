# In-place operators fall back to the plain ones.
class Money:
    def __init__(self, cents):
        self.cents = cents

    def __add__(self, o):
        return Money(self.cents + o.cents)

    def __sub__(self, o):
        return Money(self.cents - o.cents)

    def __mul__(self, k):
        return Money(self.cents * k)

    def __repr__(self):
        return "$%d.%02d" % divmod(self.cents, 100)


m = Money(150)
orig = m
m += Money(275)
m -= Money(25)
m *= 3
print(m, orig, m is orig)


class Log:
    def __init__(self):
        self.lines = []

    def __iadd__(self, line):
        self.lines.append(line)
        return self

    def __isub__(self, n):
        del self.lines[-n:]
        return self


log = Log()
log += "a"
log += "b"
log += "c"
log -= 2
print(log.lines)
