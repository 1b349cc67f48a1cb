// The system work queue: one host thread that runs delayable work when its
// deadline comes and the simulator's submitted callbacks in order. A work item
// is on the pending list at most once; rescheduling only moves its deadline.
// Handlers run without the kernel lock, outside interrupt context.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <thread>
#include <vector>

#include "sim/rtos/kernel_internal.h"
#include "sim/rtos/sim_kernel.h"

using namespace tn_kernel;

// k_work_delayable_from_work casts a k_work pointer straight back to its container, which holds
// only while work is the first member.
static_assert(offsetof(k_work_delayable, work) == 0);

namespace {

// Never destroyed: the work queue thread outlives main.
std::vector<k_work_delayable*>& pending = *new std::vector<k_work_delayable*>;
std::deque<std::function<void()>>& submitted = *new std::deque<std::function<void()>>;

// The caller holds the lock. List entry and flag change together, because k_work_reschedule trusts
// the flag alone when deciding whether to add the item.
void unlist(k_work_delayable* dwork) {
    pending.erase(std::remove(pending.begin(), pending.end(), dwork), pending.end());
    dwork->pending = false;
}

// Scans the unsorted list, so a deadline can change in place; on equal deadlines the item listed
// first wins.
k_work_delayable* earliest() {
    auto it = std::min_element(pending.begin(), pending.end(), [](const k_work_delayable* a, const k_work_delayable* b) {
        return a->deadline < b->deadline;
    });
    return it == pending.end() ? nullptr : *it;
}

[[noreturn]] void work_queue_main() {
    k_thread_priority_set(k_current_get(), -1);
    std::unique_lock<std::mutex> lk(lock);
    for (;;) {
        // Submitted callbacks go ahead of due work: a due item waits until this queue is empty.
        if (!submitted.empty()) {
            std::function<void()> fn = std::move(submitted.front());
            submitted.pop_front();
            lk.unlock();
            fn();
            lk.lock();
        } else if (k_work_delayable* w = earliest(); w && w->deadline <= k_uptime_ticks()) {
            // Unlisting before the call lets a handler reschedule its own item, which is then
            // listed afresh.
            unlist(w);
            w->running = true;
            k_work_handler_t handler = w->work.handler;
            lk.unlock();
            handler(&w->work);
            lk.lock();
            // The item is written after its handler returns, so a handler must not free it.
            w->running = false;
        } else {
            wait_step(lk, w ? w->deadline : forever);
            continue;
        }
        changed.notify_all();
    }
}

void start_work_queue() {
    static std::once_flag once;
    std::call_once(once, [] { std::thread(work_queue_main).detach(); });
}

}  // namespace

namespace tn_kernel {

void reset_work_queue() {
    std::lock_guard<std::mutex> g(lock);
    // A flag left set would make a later k_work_reschedule skip the push, and the item would never
    // run.
    for (k_work_delayable* w : pending) {
        w->pending = false;
    }
    pending.clear();
    submitted.clear();
}

}  // namespace tn_kernel

void tn_sim_workqueue_submit(std::function<void()> fn) {
    start_work_queue();
    std::lock_guard<std::mutex> g(lock);
    submitted.push_back(std::move(fn));
    changed.notify_all();
}

void k_work_init_delayable(k_work_delayable* dwork, k_work_handler_t handler) {
    std::lock_guard<std::mutex> g(lock);
    if (dwork->pending) {
        unlist(dwork);
    }
    *dwork = k_work_delayable{{handler}, 0, false, false};
}

int k_work_reschedule(k_work_delayable* dwork, k_timeout_t delay) {
    start_work_queue();
    std::lock_guard<std::mutex> g(lock);
    dwork->deadline = deadline_of(delay);
    if (!dwork->pending) {
        dwork->pending = true;
        pending.push_back(dwork);
    }
    // The new deadline may be earlier than the one the queue thread is waiting for.
    changed.notify_all();
    return 1;
}

// Does not wait for a handler already under way; 1 means it is still running.
int k_work_cancel_delayable(k_work_delayable* dwork) {
    std::lock_guard<std::mutex> g(lock);
    if (dwork->pending) {
        unlist(dwork);
    }
    return dwork->running ? 1 : 0;
}

k_work_delayable* k_work_delayable_from_work(k_work* work) {
    return reinterpret_cast<k_work_delayable*>(work);
}
