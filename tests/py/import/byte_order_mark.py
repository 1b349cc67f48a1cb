# Saved by an editor that starts UTF-8 files with a byte-order mark.
import _bom_module
print("main", _bom_module.VALUE)
