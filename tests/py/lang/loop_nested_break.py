# break and continue affect only the innermost loop.
grid = [[1, 2, 3], [4, 5, 6], [7, 8, 9]]
out = []
for row in grid:
    for v in row:
        if v % 2 == 0:
            continue
        if v == 5:
            break
        out.append(v)
    out.append("|")
print(out)


def find(target):
    for r, row in enumerate(grid):
        for c, v in enumerate(row):
            if v == target:
                return r, c
    return None


print(find(6), find(10))

flag = False
for a in range(3):
    for b in range(3):
        if a + b == 3:
            flag = True
            break
    if flag:
        break
print(a, b)

count = 0
for i in range(4):
    j = 0
    while True:
        j += 1
        if j > i:
            break
        count += 1
print(count)
