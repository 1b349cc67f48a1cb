state = "module state"


def read():
    return state


def gen():
    yield state
