# assert: passes silently, raises AssertionError with or without a message.
assert True
assert 1 == 1, "never shown"
try:
    assert 1 == 2
except AssertionError as e:
    print("AssertionError", e.args)
try:
    assert [], "empty list is false"
except AssertionError as e:
    print("AssertionError", e.args)
calls = []


def msg():
    calls.append(1)
    return "lazy"


assert True, msg()
print("message evaluated", len(calls))
try:
    assert False, msg()
except AssertionError as e:
    print(e.args, len(calls))
try:
    x = 5
    assert x < 0, ("x", x)
except AssertionError as e:
    print(e.args)
