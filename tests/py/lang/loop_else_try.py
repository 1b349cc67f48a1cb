# Loop else clauses combined with try and with early exits from handlers.
def search(items, target):
    for i, v in enumerate(items):
        try:
            if v == target:
                break
            if v is None:
                raise ValueError
        except ValueError:
            continue
    else:
        return "not found"
    return "found at %d" % i


print(search([1, None, 3], 3), search([None, None], 3), search([], 1))


def retry(results):
    attempts = 0
    while attempts < 5:
        attempts += 1
        try:
            if results[attempts - 1]:
                break
            raise RuntimeError
        except RuntimeError:
            pass
        finally:
            pass
    else:
        return "gave up after %d" % attempts
    return "success after %d" % attempts


print(retry([False, False, True]), retry([False] * 5))
count = 0
for i in range(3):
    for j in range(3):
        try:
            if j == 1:
                break
        finally:
            count += 1
    else:
        count += 100
print(count)
