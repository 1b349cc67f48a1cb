# Container classes built on lists, iteration and nested node classes.
class Stack:
    def __init__(self):
        self._items = []
    def push(self, x):
        self._items.append(x)
    def pop(self):
        if not self._items:
            raise IndexError("empty stack")
        return self._items.pop()
    def __len__(self):
        return len(self._items)
    def __iter__(self):
        return reversed(self._items)
    def __repr__(self):
        return "Stack(%r)" % self._items
s = Stack()
for c in "abc":
    s.push(c)
print(s, len(s), list(s))
print(s.pop(), s.pop(), s.pop())
try:
    s.pop()
except IndexError as e:
    print(e)
class Queue(Stack):
    def pop(self):
        if not self._items:
            raise IndexError("empty queue")
        return self._items.pop(0)
q = Queue()
q.push(1); q.push(2)
print(q.pop(), len(q))
class LinkedList:
    class _Node:
        def __init__(self, v, nxt=None):
            self.v, self.nxt = v, nxt
    def __init__(self, *vals):
        self.head = None
        for v in reversed(vals):
            self.head = self._Node(v, self.head)
    def __iter__(self):
        n = self.head
        while n:
            yield n.v
            n = n.nxt
    def reverse(self):
        prev, cur = None, self.head
        while cur:
            cur.nxt, prev, cur = prev, cur, cur.nxt
        self.head = prev
        return self
ll = LinkedList(1, 2, 3, 4)
print(list(ll), list(ll.reverse()))
