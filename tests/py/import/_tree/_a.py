print("load", __name__)
value = "a value"
