# Calls and recursion: plain recursive calls, keyword and default arguments.
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)


def ack(m, n):
    if m == 0:
        return n + 1
    if n == 0:
        return ack(m - 1, 1)
    return ack(m - 1, ack(m, n - 1))


def scaled(x, factor=2, offset=0):
    return x * factor + offset


total = 0
for i in range(60000):
    total += scaled(i, offset=1)
print(fib(24), ack(2, 15), total)
