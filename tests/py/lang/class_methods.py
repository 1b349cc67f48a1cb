# Methods: bound, unbound, stored in variables, calling each other.
class Account:
    def __init__(self, owner, balance=0):
        self.owner = owner
        self.balance = balance

    def deposit(self, amount):
        self.balance += amount
        return self

    def withdraw(self, amount):
        if amount > self.balance:
            return False
        self.balance -= amount
        return True

    def transfer(self, other, amount):
        if self.withdraw(amount):
            other.deposit(amount)
            return True
        return False


x = Account("x", 100)
y = Account("y")
print(x.transfer(y, 30), x.balance, y.balance)
print(x.transfer(y, 500), x.balance, y.balance)
x.deposit(1).deposit(2)
print(x.balance)
m = y.deposit
m(10)
print(y.balance)
Account.deposit(y, 5)
print(y.balance)
print(x.deposit == x.deposit, x.deposit == y.deposit)
fn = Account.withdraw
print(fn(x, 1), x.balance)
