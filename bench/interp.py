# A larger program: a tiny stack-machine interpreter running a loop-heavy program.
PUSH, ADD, SUB, MUL, JNZ, DUP, SWAP, POP, LOAD, STORE, HALT = range(11)


class Machine:
    def __init__(self, code):
        self.code = code
        self.stack = []
        self.vars = [0] * 8

    def run(self):
        code, stack, vars_ = self.code, self.stack, self.vars
        pc = 0
        steps = 0
        while True:
            op, arg = code[pc]
            pc += 1
            steps += 1
            if op == PUSH:
                stack.append(arg)
            elif op == ADD:
                b = stack.pop()
                stack.append(stack.pop() + b)
            elif op == SUB:
                b = stack.pop()
                stack.append(stack.pop() - b)
            elif op == MUL:
                b = stack.pop()
                stack.append(stack.pop() * b)
            elif op == DUP:
                stack.append(stack[-1])
            elif op == SWAP:
                stack[-1], stack[-2] = stack[-2], stack[-1]
            elif op == POP:
                stack.pop()
            elif op == LOAD:
                stack.append(vars_[arg])
            elif op == STORE:
                vars_[arg] = stack.pop()
            elif op == JNZ:
                if stack.pop():
                    pc = arg
            elif op == HALT:
                return steps


# sum = 0; i = N; while i: sum += i * i; i -= 1
program = [
    (PUSH, 0), (STORE, 0), (PUSH, 30000), (STORE, 1),
    (LOAD, 1), (DUP, 0), (MUL, 0), (LOAD, 0), (ADD, 0), (STORE, 0),
    (LOAD, 1), (PUSH, 1), (SUB, 0), (DUP, 0), (STORE, 1), (JNZ, 4),
    (HALT, 0),
]
m = Machine(program)
print(m.run(), m.vars[0])
