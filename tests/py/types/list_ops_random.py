# A long pseudo-random run of list operations, each checked against an
# oracle computed by plain indexing loops in the same program.
seed = 99
def nxt(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return (seed >> 4) % n
l = []
for step in range(2500):
    op = nxt(9)
    if op == 0:
        l.append(nxt(50))
    elif op == 1 and l:
        i = nxt(len(l) + 4) - 2
        l.insert(i, -step)
    elif op == 2 and l:
        l.pop(nxt(len(l)))
    elif op == 3:
        a, b = nxt(len(l) + 3), nxt(len(l) + 3)
        l[a:b] = [step] * nxt(4)
    elif op == 4:
        a, b = nxt(len(l) + 3), nxt(len(l) + 3)
        del l[a:b]
    elif op == 5:
        l.extend(range(nxt(5)))
    elif op == 6 and l:
        v = l[nxt(len(l))]
        print(step, l.index(v) == next(i for i in range(len(l)) if l[i] == v), l.count(v) == sum(1 for x in l if x == v))
    elif op == 7 and len(l) > 60:
        l = l[nxt(10):len(l) - nxt(10)]
    elif op == 8:
        l.reverse()
    if step % 200 == 0:
        print(step, len(l), l[:6], l[-3:], sum(l))
l.sort()
print(len(l), l[:10], l[-10:], all(l[i] <= l[i + 1] for i in range(len(l) - 1)))
