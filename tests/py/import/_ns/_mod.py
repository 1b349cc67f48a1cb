print("load", __name__)
value = "from a namespace directory"
