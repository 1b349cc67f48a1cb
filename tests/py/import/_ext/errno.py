print("errno from a file")
ENOENT = "file errno"
