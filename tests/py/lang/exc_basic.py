# try/except/else/finally: which blocks run, in what order.
def run(action):
    log = []
    try:
        log.append("try")
        if action == "value":
            raise ValueError("v")
        if action == "key":
            raise KeyError("k")
        if action == "type":
            raise TypeError("t")
        log.append("no error")
    except ValueError as e:
        log.append("value " + str(e))
    except (KeyError, IndexError) as e:
        log.append("lookup " + type(e).__name__)
    else:
        log.append("else")
    finally:
        log.append("finally")
    return log


for action in ("none", "value", "key"):
    print(action, run(action))
try:
    run("type")
except TypeError as e:
    print("escaped", e)


def bare():
    try:
        1 // 0
    except:
        return "bare caught"


print(bare())
try:
    [][1]
except LookupError as e:
    print("LookupError base catches", type(e).__name__)
try:
    {}["missing"]
except Exception as e:
    print(type(e).__name__, e.args)
