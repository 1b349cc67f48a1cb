# global statements and module-level state.
count = 0
items = []


def bump():
    global count
    count += 1


def add_item(x):
    items.append(x)


for _ in range(3):
    bump()
add_item("a")
print(count, items)


def create():
    global created
    created = "yes"


create()
print(created)


def reads_global():
    return count * 2


print(reads_global())


def nested_global():
    def inner():
        global count
        count = 100

    inner()
    return count


print(nested_global(), count)


def del_global():
    global created
    del created


del_global()
print("created" in globals())
