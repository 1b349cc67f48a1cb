print("load", __name__)
value = "late"
