# Building text in loops: tables, padding, joins, counting characters.
rows = [("apple", 3, 1.25), ("kiwi", 12, 0.5), ("watermelon", 1, 4.0)]
width = max(len(r[0]) for r in rows)
lines = []
for name, qty, price in rows:
    lines.append("%-*s %3d %6.2f" % (width, name, qty, price))
print("\n".join(lines))
total = sum(q * p for _, q, p in rows)
print("=" * (width + 11))
print("%*s %10.2f" % (width, "total", total))
out = ""
for i in range(5):
    out += str(i) * i + ","
print(out)
vowels = 0
for ch in "The quick brown fox jumps over the lazy dog":
    if ch.lower() in "aeiou":
        vowels += 1
print(vowels)
words = []
current = ""
for ch in "split these,words;by  hand":
    if ch in " ,;":
        if current:
            words.append(current)
        current = ""
    else:
        current += ch
if current:
    words.append(current)
print(words, "|".join(w[::1] for w in words))
print("{:<8}|{:^8}|{:>8}".format("left", "mid", "right"))
print("%03d-%s-%c" % (7, "x", 65), "%r" % "q", "%5.1f%%" % 99.44)
