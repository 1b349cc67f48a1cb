// Events, semaphores, mutexes and message queues. Each is a record in the
// caller's memory, changed only under the kernel lock; every change signals
// the kernel's one condition variable and waiters re-check their record. A
// reset or purge bumps the record's counter so that threads waiting across it
// can tell, and give up with the error the operation promises.
#include <cstring>

#include "sim/rtos/kernel_internal.h"

using namespace tn_kernel;

namespace {

// A wait that ends in the one error `err`: when not ready at once, K_NO_WAIT
// answers `busy`; otherwise wait for `ready`, giving up when `stale()` turns
// true (the record was reset under the waiter).
template <class Ready, class Stale>
int wait_for(std::unique_lock<std::mutex>& lk, k_timeout_t timeout, int busy, int stale_err, Ready ready,
             Stale stale) {
    // Tested before the timeout, so an available object is taken even with K_NO_WAIT and no
    // deadline is computed.
    if (ready()) {
        return 0;
    }
    if (K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        return busy;
    }
    bool gave_up = false;
    bool ok = wait_until(lk, deadline_of(timeout), [&] {
        // Staleness comes before readiness: a waiter that slept across a reset gives up even if
        // the record has become ready again. Returning true only ends the wait; gave_up tells this
        // exit from success.
        if (stale()) {
            gave_up = true;
            return true;
        }
        return ready();
    });
    if (gave_up) {
        return stale_err;
    }
    return ok ? 0 : -ZEPHYR_EAGAIN;
}

}  // namespace

// ---- events ----

void k_event_init(k_event* event) {
    std::lock_guard<std::mutex> g(lock);
    event->events = 0;
}

// Replaces the whole set instead of adding to it: with 0x1 stored, setting 0x2 leaves 0x2 and
// returns 0x1.
uint32_t k_event_set(k_event* event, uint32_t events) {
    std::lock_guard<std::mutex> g(lock);
    uint32_t previous = event->events;
    event->events = events;
    changed.notify_all();
    return previous;
}

uint32_t k_event_wait(k_event* event, uint32_t events, bool reset, k_timeout_t timeout) {
    std::unique_lock<std::mutex> lk(lock);
    // Clears every bit, not just those in the mask, so only bits set from here on can satisfy the
    // wait; with K_NO_WAIT the result is then 0.
    if (reset) {
        event->events = 0;
    }
    auto ready = [&] { return (event->events & events) != 0; };
    if (!ready() && !K_TIMEOUT_EQ(timeout, K_NO_WAIT)) {
        wait_until(lk, deadline_of(timeout), ready);
    }
    // Still under the lock, so this is the state the last check saw: 0 after a timeout. The
    // matched bits stay set, and other waiters can see them too.
    return event->events & events;
}

// ---- semaphores ----

int k_sem_init(k_sem* sem, uint32_t initial_count, uint32_t limit) {
    if (limit == 0 || initial_count > limit) {
        return -ZEPHYR_EINVAL;
    }
    std::lock_guard<std::mutex> g(lock);
    *sem = k_sem{initial_count, limit, 0};
    return 0;
}

void k_sem_give(k_sem* sem) {
    std::lock_guard<std::mutex> g(lock);
    // A give at the limit is dropped: with limit 1 and count 1, the count stays 1.
    if (sem->count < sem->limit) {
        sem->count++;
    }
    changed.notify_all();
}

int k_sem_take(k_sem* sem, k_timeout_t timeout) {
    std::unique_lock<std::mutex> lk(lock);
    // Noted under the same lock hold as the first check, so no reset can slip in between
    // unnoticed.
    uint32_t resets = sem->resets;
    int err = wait_for(
        lk, timeout, -ZEPHYR_EBUSY, -ZEPHYR_EAGAIN, [&] { return sem->count > 0; },
        [&] { return sem->resets != resets; });
    if (err == 0) {
        // The lock has been held since the count was seen above zero, so this cannot wrap.
        sem->count--;
    }
    return err;
}

void k_sem_reset(k_sem* sem) {
    std::lock_guard<std::mutex> g(lock);
    sem->count = 0;
    // A zero count alone would leave waiters asleep; the changed counter makes them return
    // -EAGAIN.
    sem->resets++;
    changed.notify_all();
}

uint32_t k_sem_count_get(const k_sem* sem) {
    std::lock_guard<std::mutex> g(lock);
    return sem->count;
}

// ---- mutexes ----

int k_mutex_init(k_mutex* mutex) {
    std::lock_guard<std::mutex> g(lock);
    *mutex = k_mutex{nullptr, 0};
    return 0;
}

int k_mutex_lock(k_mutex* mutex, k_timeout_t timeout) {
    k_thread* self = k_current_get();
    std::unique_lock<std::mutex> lk(lock);
    // The owner never waits for itself, whatever the timeout; each nested lock needs its own
    // unlock.
    if (mutex->owner == self) {
        mutex->lock_count++;
        return 0;
    }
    // Nothing makes this wait stale, so the stale error of 0 is never returned.
    int err = wait_for(
        lk, timeout, -ZEPHYR_EBUSY, 0, [&] { return mutex->owner == nullptr; }, [] { return false; });
    if (err == 0) {
        mutex->owner = self;
        mutex->lock_count = 1;
    }
    return err;
}

int k_mutex_unlock(k_mutex* mutex) {
    k_thread* self = k_current_get();
    std::lock_guard<std::mutex> g(lock);
    if (mutex->owner == nullptr) {
        return -ZEPHYR_EINVAL;
    }
    if (mutex->owner != self) {
        return -ZEPHYR_EPERM;
    }
    // After two locks the first unlock only lowers the count to 1; the second clears the owner and
    // wakes waiters.
    if (--mutex->lock_count == 0) {
        mutex->owner = nullptr;
        changed.notify_all();
    }
    return 0;
}

// ---- message queues ----

void k_msgq_init(k_msgq* msgq, char* buffer, size_t msg_size, uint32_t max_msgs) {
    std::lock_guard<std::mutex> g(lock);
    *msgq = k_msgq{buffer, msg_size, max_msgs, 0, 0, 0};
}

int k_msgq_put(k_msgq* msgq, const void* data, k_timeout_t timeout) {
    std::unique_lock<std::mutex> lk(lock);
    // A put blocked on a full queue fails with -ENOMSG when a purge comes, although the purge made
    // room.
    uint32_t purges = msgq->purges;
    int err = wait_for(
        lk, timeout, -ZEPHYR_ENOMSG, -ZEPHYR_ENOMSG, [&] { return msgq->used < msgq->max_msgs; },
        [&] { return msgq->purges != purges; });
    if (err != 0) {
        return err;
    }
    // First free slot of the ring: read_index 3 with 2 used of 4 gives 5 % 4 = 1. Since used is
    // below max_msgs, no unread message is overwritten.
    uint32_t slot = (msgq->read_index + msgq->used) % msgq->max_msgs;
    std::memcpy(msgq->buffer + slot * msgq->msg_size, data, msgq->msg_size);
    msgq->used++;
    changed.notify_all();
    return 0;
}

int k_msgq_get(k_msgq* msgq, void* data, k_timeout_t timeout) {
    std::unique_lock<std::mutex> lk(lock);
    // Unlike a put, a get waits on through a purge. On failure the caller's data is left
    // untouched.
    int err = wait_for(
        lk, timeout, -ZEPHYR_ENOMSG, 0, [&] { return msgq->used > 0; }, [] { return false; });
    if (err != 0) {
        return err;
    }
    std::memcpy(data, msgq->buffer + msgq->read_index * msgq->msg_size, msgq->msg_size);
    msgq->read_index = (msgq->read_index + 1) % msgq->max_msgs;
    msgq->used--;
    // Wakes putters waiting for the slot just freed.
    changed.notify_all();
    return 0;
}

void k_msgq_purge(k_msgq* msgq) {
    std::lock_guard<std::mutex> g(lock);
    // Only the bookkeeping is reset; the old bytes stay in the buffer until later puts overwrite
    // them.
    msgq->read_index = 0;
    msgq->used = 0;
    msgq->purges++;
    changed.notify_all();
}

uint32_t k_msgq_num_used_get(k_msgq* msgq) {
    std::lock_guard<std::mutex> g(lock);
    return msgq->used;
}
