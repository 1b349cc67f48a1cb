# tindral-run: --drive :memory:
# The os module where the board differs from CPython: its identity, the
# virtual root, path normalisation, FAT error numbers, random bytes and the
# settings file as environment.
import os


def attempt(what, f, *args):
    try:
        print(what, repr(f(*args)))
    except Exception as e:
        print(what, type(e).__name__, e.args[0] if e.args else "")


u = os.uname()
print(u)
print(u.sysname, u[4] == u.machine, len(u), os.sep, os.__name__)
print(os.stat("/"))
print(os.statvfs("/")[:4], os.statvfs("/")[9], os.statvfs("/lib") == os.statvfs("/"))

# The current directory: ".." is resolved (a trailing "/" stays), "." is kept.
os.mkdir("/a")
os.mkdir("/a/b")
for path in ["/lib", "..", "/a/b/..", "b", "/lib", ".", "/a/b/../../lib/../a", "../../../.."]:
    os.chdir(path)
    print(repr(path), "->", os.getcwd(), os.listdir() == os.listdir(os.getcwd()))

attempt("mkdir root", os.mkdir, "/")
attempt("mkdir sd", os.mkdir, "/sd/")
attempt("rmdir not empty", os.rmdir, "/a")
attempt("rename root", os.rename, "/", "/x")
attempt("listdir trailing", os.listdir, "/a/")
attempt("stat trailing", lambda p: os.stat(p)[0], "/a/")

# Random bytes: the platform's source, never a pattern.
r = [os.urandom(16) for _ in range(3)]
print(type(r[0]).__name__, [len(x) for x in r], len(set(r)), os.urandom(0))
attempt("urandom negative", os.urandom, -1)
attempt("urandom str", os.urandom, "4")

# getenv reads the raw text of a key in /settings.toml.
with open("/settings.toml", "w") as f:
    f.write('''# settings
QUOTED = "a\\u00e9b"
ESCAPES = "tab\\there \\"q\\" back\\\\slash \\U0001F600"
NUMBER = 0x4000
UNDERSCORED = 16_384
BARE =   hello  # a comment
FIRST = 1
FIRST = 2
   INDENTED\t= "yes"
EMPTY =
BAD_QUOTE = "never closed
TRAILING = "x" y
HUGE_ESCAPE = "\\U00110000"
[table]
AFTER_TABLE = "hidden"
''')
for key in ["QUOTED", "ESCAPES", "NUMBER", "UNDERSCORED", "BARE", "FIRST", "INDENTED", "EMPTY", "BAD_QUOTE",
            "TRAILING", "HUGE_ESCAPE", "AFTER_TABLE", "MISSING", "FIRS"]:
    print(key, repr(os.getenv(key)), repr(os.getenv(key, 5)))
print(os.getenv(key="NUMBER", default=0))
attempt("getenv int key", os.getenv, 3)
os.remove("/settings.toml")
print(os.getenv("QUOTED", "no file"))
