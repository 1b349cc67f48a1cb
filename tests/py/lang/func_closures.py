# Closures capture variables, not values.
def make_counter():
    count = 0

    def inc(step=1):
        nonlocal count
        count += step
        return count

    return inc


c1 = make_counter()
c2 = make_counter()
print(c1(), c1(), c1(5), c2())


def adders():
    fs = []
    for i in range(3):
        fs.append(lambda x: x + i)
    return fs


print([f(10) for f in adders()])


def adders_bound():
    return [lambda x, i=i: x + i for i in range(3)]


print([f(10) for f in adders_bound()])


def outer():
    x = "outer"

    def middle():
        def inner():
            return x

        return inner

    return middle()()


print(outer())


def shared():
    v = []

    def push(x):
        v.append(x)

    def get():
        return list(v)

    return push, get


push, get = shared()
push(1)
push(2)
print(get())


def late():
    def show():
        return y

    y = "bound later"
    return show()


print(late())
