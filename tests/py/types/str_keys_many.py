# Dicts and sets of many string keys made at run time, so that keys share
# 8-bit hashes and sit in long runs: look-ups of equal texts in other objects,
# absent texts, deletions inside a run, and interned keys beside str objects.


def name(i):
    return "key" + str(i)


d = {}
for i in range(600):
    d[name(i)] = i
print(len(d), all(d[name(i)] == i for i in range(600)))
print(sum(1 for i in range(600, 1200) if name(i) in d))

# Deleting every third key leaves holes inside the runs.
for i in range(0, 600, 3):
    del d[name(i)]
print(len(d), [name(i) in d for i in range(9)])
print(sum(d[name(i)] for i in range(600) if i % 3))
for i in range(0, 600, 6):
    d[name(i)] = -i
print(len(d), sum(d.values()), sorted(d)[:4])

# Literal (interned) keys find str objects of the same text and back.
e = {name(i): i for i in range(300)}
print(e["key7"], e["key299"], "key300" in e)
e["key7"] = "lit"
print(len(e), e[name(7)])

# A text made as an object first and interned later (by a name in code).
late = {"late_" + "name_" + str(7): 1}
exec("late_name_7 = 5")
interned = [n for n in globals() if n.startswith("late_name")][0]
print(late[interned], interned in late)

s = set(name(i) for i in range(500))
s.discard(name(10))
print(len(s), name(10) in s, name(11) in s, len(s & {name(i) for i in range(490, 510)}))

# Texts that differ only after a shared prefix, and non-ASCII keys.
u = {}
for i in range(200):
    u["é" + str(i)] = i
    u["x" * 40 + str(i)] = -i
print(len(u), u["é" + "7"], u["x" * 40 + "199"], ("é" + "200") in u)
print(hash(name(3)) == hash("key3"), hash("é" + "1") == hash("é1"))
