# Accounts with inheritance, class-level counters and custom exceptions.
class InsufficientFunds(Exception):
    def __init__(self, need, have):
        super().__init__(need, have)
        self.short = need - have


class Account:
    next_id = 1

    def __init__(self, owner, balance=0):
        self.id = Account.next_id
        Account.next_id += 1
        self.owner = owner
        self.balance = balance

    def withdraw(self, amount):
        if amount > self.available():
            raise InsufficientFunds(amount, self.available())
        self.balance -= amount

    def available(self):
        return self.balance


class Credit(Account):
    def __init__(self, owner, balance=0, limit=100):
        super().__init__(owner, balance)
        self.limit = limit

    def available(self):
        return self.balance + self.limit


accounts = [Account("ann", 50), Credit("bob", 20), Credit("cy", 0, limit=10)]
for acct in accounts:
    for amount in (30, 40):
        try:
            acct.withdraw(amount)
            status = "ok"
        except InsufficientFunds as e:
            status = "short by %d" % e.short
        print(acct.id, acct.owner, amount, status, acct.balance)
print(Account.next_id, [type(a).__name__ for a in accounts])
