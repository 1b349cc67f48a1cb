VALUE = "module with a mark"
