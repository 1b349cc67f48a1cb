# errno: the board's error numbers, errorcode in table order, and how an
# OSError with an errno prints.
import errno

names = ["EPERM", "ENOENT", "EIO", "EBADF", "EAGAIN", "ENOMEM", "EACCES", "EBUSY", "EEXIST", "ENODEV",
         "EISDIR", "EINVAL", "ENOSPC", "EROFS", "EOPNOTSUPP", "EADDRINUSE", "ECONNABORTED", "ECONNRESET",
         "ENOBUFS", "ENOTCONN", "ETIMEDOUT", "ECONNREFUSED", "EHOSTUNREACH", "EALREADY", "EINPROGRESS"]
print([getattr(errno, n) for n in names])
print(list(errno.errorcode.items()) == [(getattr(errno, n), n) for n in names])
print(len(errno.errorcode), errno.errorcode[errno.EROFS], errno.errorcode.get(200))

described = ["EPERM", "ENOENT", "EIO", "EACCES", "EEXIST", "ENODEV", "EINVAL", "ENOSPC", "EROFS"]
for n in names:
    code = getattr(errno, n)
    text = str(OSError(code))
    head = "[Errno %d] " % code
    print(n, text == head + n if n not in described else text.startswith(head) and n not in text)
print(str(OSError(errno.EROFS)))
print(str(OSError(errno.EBADF)), str(OSError(200)), str(OSError(200, "x")))
print(str(OSError(errno.EROFS, "drive")))
print(str(OSError("plain")), str(OSError(-2)), str(OSError()))
