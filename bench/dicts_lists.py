# Dict- and list-heavy code: word counting, grouping, list building and indexing.
text = ("the quick brown fox jumps over the lazy dog and the dog sleeps while the fox runs "
        "far away from the old brown barn near the river bank ") * 40
words = text.split()
total = 0
for _ in range(25):
    counts = {}
    for w in words:
        counts[w] = counts.get(w, 0) + 1
    groups = {}
    for w, c in counts.items():
        groups.setdefault(len(w), []).append(c)
    total += sum(sum(v) for v in groups.values())
    table = [[i * j for j in range(30)] for i in range(30)]
    total += sum(row[i % 30] for i, row in enumerate(table))
    seen = set(words)
    total += len(seen) + ("river" in seen)
print(total, sorted(counts.items())[:3])
