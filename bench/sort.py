# List sort: integers, tuples, keys and reverse, on pseudo-random data.
seed = 12345


def rand():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed


data = [rand() % 100000 for _ in range(3000)]
total = 0
for _ in range(25):
    a = sorted(data)
    b = sorted(data, reverse=True)
    c = sorted(((x % 100, x) for x in data[:2000]))
    d = sorted(data[:2000], key=lambda x: -x)
    total += a[100] + b[100] + c[100][1] + d[100]
    a = b = c = d = None  # the board's heap holds one round's lists, not two
print(total)
