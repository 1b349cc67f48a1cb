kind = "inside the directory"
