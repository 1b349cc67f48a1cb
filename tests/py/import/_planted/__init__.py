# Puts a value that is not a module under the name of its submodule and
# empties sys.path, so that importing the submodule cannot take the value
# from sys.modules and must make the module itself.
import sys

sys.modules["_planted._sub"] = 5
sys.path.clear()
