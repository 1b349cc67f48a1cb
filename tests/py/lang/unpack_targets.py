# Assignment and delete target forms: starred slices, nested groups, one-line statements.
class O: pass
o = O()
lst = [0, 0, 0]
o.x, *lst[0:2] = 1, 2, 3
print(o.x, lst)
(a, *b), *c = [1, 2, 3], 4, 5
print(a, b, c)
x, y, z = 1, 2, 3
del (x, y)
del [z]
print("x" in globals(), "z" in globals())
[d1, [d2, *d3]] = 1, (2, 3, 4)
print(d1, d2, d3)
m = {}
m["k"], m["j"] = "v", "w"
print(sorted(m.items()))
i = 0
while i < 3: i += 1
print(i)
if i: print("one-line if")
for q in range(2): print("one-line for", q)
def one_liner(): return "one-line def"
print(one_liner())
class OneLine: attr = "one-line class"
print(OneLine.attr)
t = 1,
print(t, (2,), ())
v = (yield_ := 3) if False else 4
print(v)
e = [1, 2, 3][::-1] if False else [3, 2, 1]
print(e)
semi = 1; semi += 1; print(semi)
print(1 if 0 else 2 if 0 else 3)
n = not not 5
print(n)
