// Error injection for tests: a driver call that answers a given RTOS code
// instead of doing its work, for the next few calls or for every call.
#pragma once

#include <atomic>

struct tn_call_fault {
    std::atomic<int> code;
    std::atomic<int> left;  // calls still to fail; negative: every call
};

// The next `times` calls (every call while `times` is negative) answer
// `code`; a code of 0 disarms.
inline void tn_call_fault_arm(tn_call_fault& f, int code, int times) {
    f.left.store(code == 0 ? 0 : times);
    f.code.store(code);
}

// The code this call answers, 0 when it is not armed.
inline int tn_call_fault_take(tn_call_fault& f) {
    int left = f.left.load();
    while (left != 0) {
        if (left < 0 || f.left.compare_exchange_weak(left, left - 1)) {
            return f.code.load();
        }
    }
    return 0;
}
