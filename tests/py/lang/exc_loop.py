# try inside loops: continue past errors, retries, error counting.
values = ["1", "x", "3", "", "5"]
total, bad = 0, []
for v in values:
    try:
        total += int(v)
    except ValueError:
        bad.append(v)
        continue
    finally:
        pass
print(total, bad)

attempts = 0
while True:
    attempts += 1
    try:
        if attempts < 3:
            raise ConnectionError("retry")
        break
    except ConnectionError:
        pass
print("attempts", attempts)

results = []
for d in (2, 0, 5, 0):
    try:
        results.append(10 // d)
    except ZeroDivisionError:
        results.append(None)
    else:
        results.append("ok")
print(results)

errs = 0
for i in range(100):
    try:
        if i % 7 == 0:
            raise ValueError(i)
    except ValueError as e:
        errs += 1
print("errors", errs)
