# Plain generators: laziness, exhaustion, reuse and independent instances.
def count(n):
    print("start", n)
    i = 0
    while i < n:
        yield i
        i += 1
    print("end", n)


g = count(3)
print("created")
print(next(g), next(g), next(g))
for case in range(2):
    try:
        next(g)
    except StopIteration as e:
        print("stop", case, e.args)

a, b = count(2), count(2)
print(next(a), next(b), next(a), list(b), list(a))
print(list(count(0)), sum(count(5)), max(count(4)))
print(list(zip(count(3), "xyz")))
