# Word statistics: dict counting, sorting with keys, string methods, comprehensions.
text = """the cat sat on the mat
the dog sat on the log
a cat and a dog"""
counts = {}
for line in text.split("\n"):
    for word in line.split():
        counts[word] = counts.get(word, 0) + 1
top = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))
print(top[:4])
print(sum(counts.values()), len(counts))
lengths = {}
for w in counts:
    lengths.setdefault(len(w), []).append(w)
for n in sorted(lengths):
    print(n, sorted(lengths[n]))
longest = max(text.split("\n"), key=len)
print(repr(longest), longest.count("the"))
caps = " ".join(w[0].upper() + w[1:] for w in longest.split())
print(caps)
