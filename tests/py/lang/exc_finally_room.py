# A finally block entered by return, break or continue keeps its locals intact
# while it works at its full stack depth.
def on_return(log):
    try:
        return "value"
    finally:
        log.append("cleanup")
        print(log)


def on_return_after_except(log):
    try:
        return "value"
    except ValueError:
        pass
    finally:
        log.append(("cleanup", 1, 2))
        print(log)


print(on_return([]), on_return_after_except([]))
for i in range(2):
    kept = "kept%d" % i
    try:
        if i == 0:
            continue
        break
    finally:
        print(kept, [kept, i, (kept, i)])
