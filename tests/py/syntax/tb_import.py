# A syntax error in an imported module is reported under the import line.
print("before the import")
import _broken
