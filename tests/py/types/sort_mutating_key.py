# A sort whose key or comparison works on the list being sorted: the list
# looks empty meanwhile, every operation on it stays sound (a slice delete
# of the empty list once handed memmove a null pointer), anything the key
# adds raises ValueError "list modified during sort", and the sorted items
# come back either way. sorted() sorts a copy, so its key may change the
# original freely. (A key that calls clear() raises the error here, where
# CPython keeps the old items; tests/py/types/mutate_during_compare.py.)
OPS = ['del l[:]', 'l[:] = []', 'l[:] = l', 'l[0:0] = l', 'l[0:0] = [1]', 'l + l', 'l * 2', 'l[:]', 'l[::-1]',
       'l.copy()', 'list(l)', 'tuple(l)', 'l.extend(l)', 'l.extend([])', 'l += l', 'l += []', 'l.reverse()',
       'l == l', 'l < l', 'l.count(1)', '1 in l', 'list(reversed(l))', 'sorted(l)', 'l.sort()', 'len(l)',
       'repr(l)', 'l.insert(0, 5)', 'l.append(1)', 'l.append(1); l.pop()', 'list(iter(l))', 'set(l)',
       'l.index(1)', 'l.remove(1)', 'l.pop()', 'l[0]', 'l[-1] = 1', 'del l[0]', 'bytes(l)', 'l.extend(range(3))',
       'l[len(l):] = [7]', 'l == l * 3', '[1].extend(l)', 'max(l)', 'l.sort(key=len)']
# sorted() calls the key again for every comparison (as many times as the
# sort needs, not once per item), so these would double the original list
# some dozens of times, and what the others leave in it differs from CPython.
DOUBLING = ['l[0:0] = l', 'l.extend(l)', 'l += l']
def run(op):
    try:
        exec(op, {'l': l})
    except (IndexError, ValueError, TypeError):
        pass  # an empty list refuses some of these; that is sound too
def outcome(f):
    try:
        f()
        return 'ok'
    except ValueError as e:
        return str(e)
for op in OPS:
    for reverse in (False, True):
        l = [3, 1, 2, 5, 4]
        print(op, reverse, outcome(lambda: l.sort(key=lambda x: run(op) or x, reverse=reverse)), l)
    if op not in DOUBLING:
        l = [3, 1, 2, 5, 4]
        print('  sorted', sorted(l, key=lambda x: run(op) or x))
# Comparisons that change the list.
class Item:
    def __init__(self, v, l, op):
        self.v, self.l, self.op = v, l, op
    def __lt__(self, other):
        exec(self.op, {'l': self.l, 'Item': Item})
        return self.v < other.v
for op in ['l.append(Item(0, l, ""))', 'l[:] = []', 'del l[:]', 'l.extend(l)', 'l.insert(0, 1)']:
    l = []
    l.extend(Item(v, l, op) for v in (3, 1, 2, 5, 4))
    print(op, outcome(lambda: l.sort()), [i.v for i in l])
