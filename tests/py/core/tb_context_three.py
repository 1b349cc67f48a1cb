# Three exceptions, each raised while the previous one is handled in a deeper
# frame, print oldest first, each with its own frames and the context line.
def parse(text):
    return int(text)


def load(text):
    try:
        return parse(text)
    except ValueError:
        return {}["missing"]


def start():
    try:
        load("x")
    except KeyError as e:
        raise RuntimeError("start failed", 3)


start()
