# Inserting, replacing and deleting many keys: the table's growth and its
# deleted slots never lose or resurrect an entry.
seed = 7
def nxt():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed >> 8
d, model = {}, []
for step in range(3000):
    k = nxt() % 200
    key = k if k % 3 else ('s%d' % k if k % 2 else (k, 'tuple'))
    op = nxt() % 4
    if op < 2:
        d[key] = step
        for i, (mk, _) in enumerate(model):
            if mk == key:
                model[i] = (key, step)
                break
        else:
            model.append((key, step))
    elif op == 2:
        present = key in d
        if present:
            del d[key]
            model = [(mk, mv) for mk, mv in model if mk != key]
    else:
        v = d.pop(key, None)
        model = [(mk, mv) for mk, mv in model if mk != key]
    if step % 250 == 0:
        print(step, len(d), len(d) == len(model), sorted(d.items(), key=repr) == sorted(model, key=repr))
print(len(d), sum(v for v in d.values()), sorted(d.items(), key=repr)[:5])
s = set()
for i in range(1000):
    s.add(i * 7 % 311)
    if i % 3 == 0:
        s.discard(i * 5 % 311)
print(len(s), sum(s), sorted(s)[:10])
