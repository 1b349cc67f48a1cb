import __main__

seen = __main__.marker
__main__.marker = "set by a module"
