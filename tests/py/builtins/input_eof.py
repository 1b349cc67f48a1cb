# input() at the end of standard input: the prompt, then EOFError, against CPython.
try:
    input("name? ")
except EOFError:
    print("[EOFError]")
try:
    input()
except EOFError:
    print("again")
