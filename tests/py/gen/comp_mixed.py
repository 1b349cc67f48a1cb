# Comprehensions over enumerate, zip and shared iterators, nested three deep,
# with globals read from inside a function's comprehension.
x = 10
def f():
    return [x for _ in range(2)] + [y for y in (x,)]
print(f())
print({i: [j for j in range(i)] for i in range(3)})
s = "abc"
print([c * i for i, c in enumerate(s) if c != "b"])
print(list(zip(*[iter(range(6))] * 2)))
g = ((a, b) for a in range(2) for b in "xy" if (a, b) != (1, "x"))
print(list(g))
print(sum(1 for _ in "hello"), sorted((v, k) for k, v in {"a": 2, "b": 1}.items()))
nested = [[[k for k in range(i)] for i in range(j)] for j in range(3)]
print(nested)
print([i for i in range(10)][::3], [i for i in range(3)][-1])
