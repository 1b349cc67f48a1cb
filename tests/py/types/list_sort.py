# sort and sorted with keys and reverse over sizes that exercise the
# partitioning.
from _check import table
# A fixed pseudo-random sequence that both interpreters produce identically.
seed = 12345
def nxt():
    global seed
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    return seed
for n in [0, 1, 2, 3, 5, 10, 31, 100, 257]:
    data = [nxt() % 50 - 25 for _ in range(n)]
    a = data[:]
    a.sort()
    b = sorted(data, reverse=True)
    c = sorted(data, key=lambda x: (x * x, x))
    print(n, a == sorted(data), a[:5], b[:5], c[:5], a == b[::-1])
words = ['bb', 'a', 'ccc', 'dd', '', 'e']
print(sorted(words), sorted(words, key=len, reverse=False)[0], sorted(words, key=lambda w: -len(w))[0])
print(sorted('hello'), sorted((3, 1, 2)), sorted({5: 1, 2: 3}), sorted(range(5, 0, -1)), sorted([2**70, -1, 2**40, 0.5]))
print(sorted([[2, 1], [1, 2], [1]]), sorted([(1, 'b'), (1, 'a'), (0, 'z')]), sorted(['b', 'B', 'a', 'A']))
print(sorted([3, 1, 2], reverse=True), sorted([1, 1, 1]), sorted([-0.5, 0, -1, 1e3]))
table([lambda: [1, 'a'].sort(), lambda: sorted([3, 1], None), lambda: [2, 1].sort(lambda x: x),
       lambda: sorted([2, 1], key=None), lambda: sorted([{1}, {2}]) is None, lambda: sorted([1, 2], key=lambda x: 1 / 0)])
