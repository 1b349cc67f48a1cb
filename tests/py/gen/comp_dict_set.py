# Dict and set comprehensions, including duplicate keys and nested clauses.
# Dicts here keep no insertion order, so several results are printed sorted.
words = ["apple", "bob", "cat", "apple", "dog"]
print(sorted({w: len(w) for w in words}.items()))
print({k: v for k, v in zip("abc", range(3)) if v != 1})
print(sorted({len(w) for w in words}))
print(sorted({c for w in words for c in w if c in "aeiou"}))
print({i % 3: i for i in range(10)})
print({(a, b): a * b for a in range(2) for b in range(2)})
inverse = {v: k for k, v in {"x": 1, "y": 2}.items()}
print(sorted(inverse.items()))
print({x: {y for y in range(x)} for x in range(3)})
print(type({x for x in ()}).__name__, {k: 1 for k in ()})
