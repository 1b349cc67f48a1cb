# Building and unpacking with a count of zero: empty literals, calls with
# empty star arguments and empty targets leave the value stack in place.
t = ()
print(t, [], {}, set(), ((), [()]))
[] = ()
x, = (1,)
print(x)


def f(*args, **kw):
    return args, kw


print(f(*()), f(*[], **{}))
print([x for x in ()], [(lambda: ())() for _ in range(2)])
