# What microcontroller.nvm refuses where bytearray would resize or step:
# the slice store's checks in their order, the step rule, deletion, and a
# write across the two erase pages that leaves the rest of both unchanged.
import array
import microcontroller
import nvm as nvm_module

nvm = microcontroller.nvm
print(type(nvm).__name__, type(nvm) is nvm_module.ByteArray, nvm_module.__name__, len(nvm))


def attempt(what, f):
    try:
        f()
        print(what, "ok")
    except Exception as e:
        print(what, type(e).__name__, e)


def store(key, value):
    nvm[key] = value


def delete(key):
    del nvm[key]


CASES = [
    ("step 2 store", lambda: store(slice(0, 4, 2), b"ab")),
    ("step 2 load", lambda: nvm[0:4:2]),
    ("step -1 load", lambda: nvm[::-1]),
    ("list value", lambda: store(slice(0, 2), [1, 2])),
    ("str value", lambda: store(slice(0, 2), "ab")),
    ("int value", lambda: store(slice(0, 1), 7)),
    ("shorter value", lambda: store(slice(0, 2), b"a")),
    ("longer value", lambda: store(slice(0, 2), b"abc")),
    ("16-bit items", lambda: store(slice(0, 2), array.array("H", [1, 2]))),
    ("16-bit items, other length", lambda: store(slice(0, 2), array.array("H", [1]))),
    ("step 2, wrong value", lambda: store(slice(0, 4, 2), "x")),
    ("byte 256", lambda: store(0, 256)),
    ("delete item", lambda: delete(0)),
    ("delete slice", lambda: delete(slice(0, 2))),
    ("signed bytes", lambda: store(slice(0, 2), array.array("b", [-1, 1]))),
    # Beyond the machine word, as for every sequence of this interpreter.
    ("index 2**40", lambda: nvm[1 << 40]),
    ("byte 2**40", lambda: store(3, 1 << 40)),
]
for what, f in CASES:
    attempt(what, f)
print(bytes(nvm[0:2]))

nvm[4000:4200] = b"\x00" * 200
nvm[0:4000] = b"\x11" * 4000
nvm[4200:8192] = b"\x22" * 3992
nvm[4090:4102] = b"across pages"
print(bytes(nvm[4086:4106]))
print(nvm[0:4000] == b"\x11" * 4000, nvm[4102:4200] == b"\x00" * 98, nvm[4200:] == b"\x22" * 3992,
      nvm[4000:4090] == b"\x00" * 90)
