# String building and methods: join, split, replace, format, slicing, find.
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]
total = 0
for i in range(4000):
    line = " ".join(words[j % len(words)] for j in range(i % 7, i % 7 + 12))
    parts = line.split()
    line = line.replace("a", "A").upper().lower()
    total += len(parts) + line.find("zeta") + line.count("e")
    s = "%s-%d" % (parts[0], i) + "{}:{:>5}".format(i, parts[-1])
    total += len(s) + len(s[2:-2]) + s.startswith("al")
acc = []
for i in range(3000):
    acc.append(str(i))
text = ",".join(acc)
print(total, len(text), text[1000:1010])
