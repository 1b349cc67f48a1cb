# Counting loops over range with constant and variable bounds and steps.
def collect(*args):
    out = []
    for i in range(*args):
        out.append(i)
    return out


print(collect(5), collect(2, 6), collect(0, 10, 3), collect(10, 0, -3), collect(5, 5), collect(3, 1))
out = []
for i in range(3):
    out.append(i)
print(out, i)
out = []
for i in range(10, 0, -2):
    out.append(i)
print(out)
n = 4
out = []
for i in range(n):
    n = 0
    out.append(i)
print(out)
step = 2
print([i for i in range(1, 8, step)])
out = []
for i in range(3):
    i = i * 10
    out.append(i)
print(out)
for i in range(0):
    pass
print("loop variable keeps", i)
big = 0
for i in range(1000):
    big += i
print(big)
out = []
for i in range(-5, 5, 4):
    out.append(i)
print(out)
end = 3
for i in range(end):
    if i == 1:
        break
print("broken", i)
