# Class methods and class variables seen from subclasses.
class Model:
    registry = None
    table = "models"

    @classmethod
    def create(cls, **fields):
        obj = cls()
        for k in sorted(fields):
            setattr(obj, k, fields[k])
        return obj

    @classmethod
    def table_name(cls):
        return cls.table

    def describe(self):
        return "%s(%s)" % (type(self).__name__, ", ".join("%s=%r" % (k, getattr(self, k)) for k in sorted(self.__dict__)))


class User(Model):
    table = "users"


class Admin(User):
    pass


u = User.create(name="ann", age=3)
a = Admin.create(level=9)
print(u.describe(), a.describe())
print(Model.table_name(), User.table_name(), Admin.table_name(), a.table_name())
Admin.table = "admins"
print(Admin.table_name(), User.table_name())
