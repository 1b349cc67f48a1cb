# Augmented assignment on names, attributes, subscripts and mutable values.
x = 10
x += 5
x -= 3
x *= 2
x //= 5
x %= 3
x **= 3
x <<= 2
x >>= 1
x |= 1
x &= 0b1110
x ^= 0b101
print(x)
f = 7.0
f /= 2
print(f)
s = "ab"
s += "cd"
s *= 2
print(s)
lst = [1]
alias = lst
lst += [2]
print(lst, alias is lst)
lst *= 2
print(lst)
t = (1,)
t_alias = t
t += (2,)
print(t, t_alias)


class Box:
    def __init__(self):
        self.v = 1


b = Box()
b.v += 10
b.v *= 2
print(b.v)
d = {"k": 1}
d["k"] += 5
d.setdefault("n", []).append(1)
print(sorted(d.items()))
m = [[0, 0], [0, 0]]
m[1][0] += 7
print(m)
calls = []


def key():
    calls.append(1)
    return 0


arr = [5]
arr[key()] += 1
print(arr, len(calls))
