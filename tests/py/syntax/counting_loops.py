# for loops over range(): steps of both signs, empty ranges, break and else,
# the loop variable after the loop, and a body that rebinds it.
out = []
for i in range(10, 0, -3):
    out.append(i)
for i in range(3, 3):
    out.append("never")
for i in range(2):
    i = 100
    out.append(i)
print(out, i)
n, step = 7, 2
print([v for v in range(0, n, step)], [v for v in range(n, 0, -step)])
for i in range(5):
    if i == 2:
        break
else:
    print("no break")
print("broke at", i)
for i in range(2):
    pass
else:
    print("else after", i)
end = 3
for i in range(end):
    end = 0
print("end evaluated once:", i)
for i in range(-2, 2):
    print(i, end=" ")
print()
big = 2 ** 40
for i in range(big, big + 2):
    print(i)
