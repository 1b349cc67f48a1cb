# A module that answers unknown attributes through a module-level __getattr__.
present = "here"
asked = []


def __getattr__(name):
    asked.append(name)
    if name.startswith("lazy_"):
        return name.upper()
    raise AttributeError(name)
