# while loops: else clauses, break, continue, nested loops.
n = 0
while n < 5:
    n += 1
    if n == 2:
        continue
    print("n", n)
else:
    print("while else ran")

n = 0
while True:
    n += 1
    if n > 3:
        break
else:
    print("never")
print("broke at", n)

i = 0
found = None
while i < 10:
    j = 0
    while j < 10:
        if i * j == 42:
            found = (i, j)
            break
        j += 1
    else:
        i += 1
        continue
    break
print(found)

x = 10
while x:
    x //= 2
print(x)
count = 0
while count < 3:
    count += 1
else:
    count *= 10
print(count)
