# nonlocal rebinding across several levels.
def level1():
    a = 1

    def level2():
        nonlocal a
        a += 10

        def level3():
            nonlocal a
            a *= 2
            return a

        return level3()

    r = level2()
    return a, r


print(level1())


def swap_pair():
    x, y = 1, 2

    def swap():
        nonlocal x, y
        x, y = y, x

    swap()
    return x, y


print(swap_pair())


def loop_nonlocal():
    total = 0

    def add(n):
        nonlocal total
        for i in range(n):
            total += i

    add(4)
    add(3)
    return total


print(loop_nonlocal())


def shadow():
    v = "outer"

    def inner():
        v = "inner"
        return v

    inner()
    return v


print(shadow())
