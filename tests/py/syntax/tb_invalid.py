# A syntax error stops the file before any of it runs; the traceback names
# the file and the line of the offending token, with no function.
print("first line runs? no: the whole file is compiled first")
values = [1, 2
print(values)
x = = 3
