# for loops over sequences, with else, break, continue and nesting.
for ch in "abc":
    print(ch, end=" ")
print()
for i, v in enumerate(["x", "y"], 1):
    print(i, v)
for a, (b, c) in [(1, (2, 3)), (4, (5, 6))]:
    print(a + b + c)
for x in [1, 2, 3]:
    if x == 5:
        break
else:
    print("no break: else")
for x in [1, 5, 3]:
    if x == 5:
        print("break at", x)
        break
else:
    print("not printed")
primes = []
for n in range(2, 30):
    for d in range(2, n):
        if n % d == 0:
            break
    else:
        primes.append(n)
print(primes)
total = 0
for k in range(10):
    if k % 3:
        continue
    total += k
print(total)
for x in []:
    print("empty")
else:
    print("empty else")
items = [1, 2, 3]
for x in items:
    if x == 1:
        items.append(4)
print(items)
d = {"b": 2, "a": 1}
for k in sorted(d):
    print(k, d[k])
for i in reversed(range(3)):
    print(i, end="")
print()
