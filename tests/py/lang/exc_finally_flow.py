# finally with return, break and continue.
def ret_in_finally():
    try:
        return "try"
    finally:
        return "finally"


def finally_runs_on_return(log):
    try:
        return "value"
    finally:
        log.append("cleanup")


def swallow():
    try:
        raise ValueError
    finally:
        return "swallowed"


log = []
print(ret_in_finally(), finally_runs_on_return(log), log, swallow())

out = []
for i in range(5):
    try:
        if i == 1:
            continue
        if i == 3:
            break
        out.append(i)
    finally:
        out.append("f%d" % i)
print(out)

out = []
i = 0
while True:
    i += 1
    try:
        try:
            if i == 2:
                continue
            if i == 4:
                break
            out.append(i)
        finally:
            out.append("inner")
    finally:
        out.append("outer")
print(out)


def nested_return():
    for x in range(3):
        try:
            for y in range(3):
                try:
                    if x == 1 and y == 1:
                        return (x, y)
                finally:
                    log.append((x, y))
        finally:
            log.append(x)


log = []
print(nested_return(), log)
