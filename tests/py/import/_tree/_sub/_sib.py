print("load", __name__)
sib = "sibling"
