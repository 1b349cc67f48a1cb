# Functions taking and returning functions: map, filter, sorted keys, partials by hand.
def compose(*fns):
    def run(x):
        for f in reversed(fns):
            x = f(x)
        return x

    return run


inc = lambda x: x + 1
dbl = lambda x: x * 2
print(compose(inc, dbl)(5), compose(dbl, inc)(5), compose()(7))


def partial(fn, *pre, **prekw):
    def call(*args, **kw):
        merged = dict(prekw)
        merged.update(kw)
        return fn(*(pre + args), **merged)

    return call


def power(base, exp=2, mod=None):
    r = base ** exp
    return r % mod if mod else r


cube = partial(power, exp=3)
print(cube(2), partial(power, 3)(exp=4), partial(power, mod=7)(5, exp=3))
words = ["pear", "fig", "banana", "kiwi"]
print(sorted(words, key=lambda w: (len(w), w)), sorted(words, key=lambda w: (-len(w), w)))
print(list(map(power, [1, 2, 3])), list(map(pow, [2, 3], [3, 2])))
print(max(words, key=len), min(words, key=lambda w: w[-1]))


def apply_n(f, n):
    return lambda x: x if n == 0 else apply_n(f, n - 1)(f(x))


print(apply_n(dbl, 5)(1))
