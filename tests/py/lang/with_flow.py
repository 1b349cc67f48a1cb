# with blocks left by break, continue, return and exceptions call __exit__ once.
class CM:
    def __init__(self, log, name):
        self.log, self.name = log, name

    def __enter__(self):
        self.log.append("+" + self.name)
        return self

    def __exit__(self, t, v, tb):
        self.log.append("-" + self.name)


log = []
for i in range(4):
    with CM(log, str(i)):
        if i == 1:
            continue
        if i == 3:
            break
        log.append("body" + str(i))
print(log)


def ret(log):
    with CM(log, "a"):
        with CM(log, "b"):
            return "r"


log = []
print(ret(log), log)

log = []
i = 0
while i < 3:
    i += 1
    try:
        with CM(log, "w%d" % i):
            if i == 2:
                raise ValueError
    except ValueError:
        log.append("caught")
print(log)


def nested_finally(log):
    for i in range(2):
        try:
            with CM(log, "t%d" % i):
                try:
                    if i == 0:
                        continue
                    return i
                finally:
                    log.append("fin%d" % i)
        finally:
            log.append("outer%d" % i)


log = []
print(nested_finally(log), log)
