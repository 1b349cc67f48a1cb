# A dict iterates in slot order, and where each key sits follows the
# placement rule of its hashed table: home slot at hash(key) modulo the
# table's size, a new key in the first empty or deleted slot on its path, a
# removal leaving a marker when the next slot is occupied (popitem always),
# and a full table growing to the next size and re-adding its keys in slot
# order. A model of that rule runs beside big dicts of str keys (all homed
# in the first 256 slots, so they form one long run) and ints through
# additions, deletions, pops, popitem and growth; each phase prints whether
# the dict's order is the model's.

SIZES = [0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167, 223, 293, 389, 521, 691, 919, 1223,
         1627, 2161]
EMPTY = object()
DELETED = object()


class Model:
    def __init__(self):
        self.slots = []

    def home(self, k):
        return (hash(k) & 0xFFFFFFFF) % len(self.slots)

    def grow(self):
        old = self.slots
        self.slots = [EMPTY] * next(s for s in SIZES if s > len(old))
        for k in old:
            if k is not EMPTY and k is not DELETED:
                self.add(k)

    def path(self, k):
        n = len(self.slots)
        at = self.home(k)
        return [(at + i) % n for i in range(n)]

    def add(self, k):
        if not self.slots:
            self.grow()
        free = None
        for at in self.path(k):
            if self.slots[at] is EMPTY:
                break
            if self.slots[at] is DELETED:
                free = at if free is None else free
            elif self.slots[at] == k:
                return
        else:
            if free is None:
                self.grow()
                return self.add(k)
        for at in self.path(k):
            if self.slots[at] is EMPTY or self.slots[at] is DELETED:
                self.slots[at] = k
                return

    def remove(self, k, marker=None):
        at = self.slots.index(k)
        after = self.slots[(at + 1) % len(self.slots)]
        self.slots[at] = marker or (EMPTY if after is EMPTY else DELETED)

    def popitem(self):
        k = next(k for k in self.slots if k is not EMPTY and k is not DELETED)
        self.remove(k, DELETED)
        return k

    def order(self):
        return [k for k in self.slots if k is not EMPTY and k is not DELETED]


def name(i):
    return "n" + str(i)


def phases(make):
    d = {}
    m = Model()

    def add(k):
        d[k] = 1
        m.add(k)

    for i in range(300):
        add(make(i))
    print(list(d) == m.order())
    # Removals inside the run of keys, then additions whose homes lie in it.
    for i in range(0, 300, 4):
        del d[make(i)]
        m.remove(make(i))
    for i in range(300, 340):
        add(make(i))
    print(list(d) == m.order())
    for i in range(1, 300, 8):
        d.pop(make(i))
        m.remove(make(i))
        add(make(1000 + i))
    print(list(d) == m.order())
    # popitem frees the first live slot.
    for i in range(5):
        print(d.popitem()[0] == m.popitem(), end=" ")
        add(make(2000 + i))
    print(list(d) == m.order())
    for i in range(400, 700):
        add(make(i))
    print(list(d) == m.order(), len(d) == len(m.order()))




def popitem_in_run():
    """A key walks the run from the first live slot (right after a deletion,
    so that run is the one the dict knows to be live); popitem frees that
    slot; a key homed there must take it, not the end of the run."""
    d = {}
    m = Model()
    for i in range(300):
        d[name(i)] = 1
        m.add(name(i))
    fresh = (name(j) for j in range(3000, 20000))
    for _ in range(3):
        last = m.order()[-1]
        del d[last]
        m.remove(last)
        at = m.slots.index(m.order()[0])
        homed = [next(k for k in fresh if m.home(k) == at) for _ in range(2)]
        d[homed[0]] = 1
        m.add(homed[0])
        print(d.popitem()[0] == m.popitem(), end=" ")
        d[homed[1]] = 1
        m.add(homed[1])
        print(list(d) == m.order())


phases(name)
phases(lambda i: i * 7)
popitem_in_run()
