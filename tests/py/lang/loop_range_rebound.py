# A loop written as "for n in range(...)" counts by itself: rebinding the
# name range changes calls of range elsewhere but not such loops.
def range(*args):
    return ["replaced"]


out = []
for i in range(3):
    out.append(i)
print(out)
for i in range(5, 0, -2):
    out.append(i)
print(out)
print(list(range(3)))
r = range(2)
for i in r:
    print("general loop sees", i)
args = (4,)
for i in range(*args):
    print("star call sees", i)
