# Comparisons between built-in values: sequences, strings, None, mixed numbers, refused pairs.
print([1, 2] < [1, 3], [1, 2] < [1, 2, 0], (1, "a") < (1, "b"), "abc" < "abd", "" < "a")
print([1, 2] == [1, 2], (1, 2) == [1, 2], None == 0, None == None, [] == [], {} == {})
print(1 == 1.0, 0.5 + 0.25 == 0.75, 2 < 2.5 < 3, -0 == 0, "1" == 1)
for a, b in ((1, "1"), ([], ()), (None, 0)):
    try:
        a < b
        print("compared")
    except TypeError:
        print("TypeError", type(a).__name__, type(b).__name__)
print(max("apple", "pear", "fig"), min((2, "b"), (1, "z"), (2, "a")))
print(sorted(["b", "A", "a", "B"]), sorted([(2, 1), (1, 2), (1, 1)]))
print("%(name)s is %(age)d" % {"name": "ann", "age": 5})
print([x for x in (3, 1, 2) if x != 1] == [3, 2], (1, 2, 3) > (1, 2), [[1]] == [[1]])
