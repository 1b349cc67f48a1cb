kind = "the file beside the directory"
