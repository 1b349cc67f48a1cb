# Classes derived from built-in types keep the native behaviour.
class Stack(list):
    def push(self, x):
        self.append(x)
        return self

    def peek(self):
        return self[-1]


s = Stack([1, 2])
s.push(3).push(4)
print(s, len(s), s.peek(), s.pop(), s[0], isinstance(s, list))


class Bag(dict):
    def __missing_like(self, k):
        return 0

    def add(self, k):
        self[k] = self.get(k, 0) + 1


b = Bag()
for w in "abracadabra":
    b.add(w)
print(sorted(b.items()), len(b), "a" in b)


class Err(Exception):
    def __init__(self, code, msg):
        super().__init__(msg)
        self.code = code


try:
    raise Err(42, "bad thing")
except Exception as e:
    print(type(e).__name__, e.code, e.args, str(e))
