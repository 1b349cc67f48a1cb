# Errors inside f-string fields surface when the string is built; only the
# kind of error is compared.
x = 5
for make in (lambda: f"{x:q}", lambda: f"{'s':d}", lambda: f"{undefined}", lambda: f"{1 / 0}",
             lambda: f"{x:<{'w'}}", lambda: f"{[1][3]}"):
    try:
        make()
        print("built")
    except Exception as e:
        print(type(e).__name__)
