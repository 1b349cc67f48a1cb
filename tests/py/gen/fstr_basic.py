# f-strings: expressions, calls, indexing, slicing, arithmetic, escapes of braces.
name, n = "world", 3
items = [10, 20, 30]
d = {"k": "v", 1: "one"}
print(f"hello {name}!", f"{n + 1}", f"{n * 'ab'}")
print(f"{items[1]} {items[1:]} {items[-1]} {d['k']} {d[1]}")
print(f"{len(items)} {name.upper()} {max(items)}")
print(f"{{literal}} {{{n}}} }}{{")
print(f"{'yes' if n > 2 else 'no'} {[i * 2 for i in range(n)]}")
print(f"{n}{n}{n}", f"", f"plain")
print(f"a" f"{n}" "b", "x" f"{name}")
print(f'{"double inside single"}', f"{'single inside double'}")
print(f"""{name}
{n}""")
print(f'''{d["k"]}''')
print(f"{ n }", f"{(1, 2)}", f"{ {'a': 1}['a'] }")
