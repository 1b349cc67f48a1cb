# tindral-run: --drive :memory:
# Directory and file operations with relative paths, against CPython.
import io
import os
import _scratch


def show(path):
    st = os.stat(path)
    if st[0] & 0x4000:
        print(path, "dir")
    else:
        print(path, "file", st[6], st[0] & 0xF000 == 0x8000)


def attempt(what, f, *args):
    try:
        f(*args)
        print(what, "ok")
    except OSError as e:
        print(what, "OSError", e.args[0])


os.mkdir("work")
os.chdir("work")
print(os.getcwd().endswith("/work"), os.listdir())
for d in ["a", "a/b", "a/b/c", "Long Directory Name", "UPPER"]:
    os.mkdir(d)
files = [
    ("a/b/c/file.txt", "hello\n"),
    ("Long Directory Name/a rather long name.text", "x" * 700),
    ("UPPER/SHORT.TXT", ""),
    ("two.dots.here", "1\n2\n3\n"),
]
for path, text in files:
    with open(path, "w") as f:
        print(path, f.write(text))
for path in sorted(p for p, _ in files) + ["a", "a/b", "a/b/c"]:
    show(path)
print(sorted(os.listdir()), sorted(os.listdir("a/b")), os.listdir("a/b/c"))

# Reading, appending, seeking, updating in place.
with open("two.dots.here") as f:
    print(f.readline(), f.readlines())
with open("two.dots.here", "a") as f:
    f.write("4\n")
with open("two.dots.here", "r+b") as f:
    f.seek(2)
    f.write(b"X")
    print(f.tell(), f.seek(0, 2), f.seek(-3, 2))
    print(f.read())
with open("two.dots.here", "rb") as f:
    print(f.read())

# Renames: a file onto another (replacing it), a directory with its tree.
os.rename("UPPER/SHORT.TXT", "renamed.txt")
os.rename("two.dots.here", "renamed.txt")
show("renamed.txt")
os.rename("a", "moved")
show("moved/b/c/file.txt")
print(sorted(os.listdir()))
os.chdir("moved/b")
with open("c/file.txt") as f:
    print(f.read())
os.chdir("..")
# (The drive keeps the "/" that ".." leaves at the end; the test of the board's paths pins that.)
print(os.getcwd().rstrip("/").endswith("/work/moved"), sorted(os.listdir(".")))
os.chdir("..")

# utime sets the modification time (an even second, which FAT can hold).
os.utime("renamed.txt", (1700000000, 1700000000))
print(os.stat("renamed.txt")[8])

# Errors that CPython on Linux and the drive report with the same number.
attempt("mkdir existing", os.mkdir, "moved")
attempt("mkdir without parent", os.mkdir, "none/sub")
attempt("remove missing", os.remove, "none.txt")
attempt("remove directory", os.remove, "moved")
attempt("rmdir missing", os.rmdir, "none")
attempt("rmdir file", os.rmdir, "renamed.txt")
attempt("listdir missing", os.listdir, "none")
attempt("chdir missing", os.chdir, "none")
attempt("stat missing", os.stat, "none")
attempt("rename missing", os.rename, "none", "other")
attempt("rename onto directory", os.rename, "renamed.txt", "UPPER")
attempt("open missing", open, "none.txt")
attempt("exclusive create existing", open, "renamed.txt", "x")

# io.open is the built-in open.
with io.open("via io.txt", "w") as f:
    f.write("through io\n")
with open("via io.txt") as f:
    print(io.open is open, repr(f.read()))
with io.open("via io.txt", "rb") as f:
    print(f.read(7))
os.remove("via io.txt")

# Removing everything again.
os.remove("moved/b/c/file.txt")
for d in ["moved/b/c", "moved/b", "moved", "UPPER"]:
    os.rmdir(d)
os.unlink("renamed.txt")
os.remove("Long Directory Name/a rather long name.text")
os.rmdir("Long Directory Name")
print(os.listdir(), os.sep)
os.chdir("..")
os.rmdir("work")
print("work" in os.listdir())
