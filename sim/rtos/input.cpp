/*
 * The input subsystem: reported events wait in a queue and the input thread
 * hands each, in order, to every callback of the link section (all of them,
 * or those registered for the event's device).
 */
#include "zephyr/input/input.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "sim/rtos/sim_input.h"

extern "C" {
extern const input_callback __start_tn_input_callbacks[] __attribute__((weak));
extern const input_callback __stop_tn_input_callbacks[] __attribute__((weak));
}

namespace {

struct input_queue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<input_event> events;
    size_t delivered = 0;
    size_t reported = 0;
};

input_queue& q() {
    static input_queue* the = new input_queue;  // the thread outlives main
    return *the;
}

void deliver(input_event& evt) {
    for (const input_callback* cb = __start_tn_input_callbacks; cb != nullptr && cb < __stop_tn_input_callbacks;
         cb++) {
        if (cb->dev == nullptr || cb->dev == evt.dev) {
            cb->callback(&evt, cb->user_data);
        }
    }
}

void input_thread() {
    std::unique_lock<std::mutex> lk(q().m);
    for (;;) {
        q().cv.wait(lk, [] { return !q().events.empty(); });
        input_event evt = q().events.front();
        q().events.pop_front();
        lk.unlock();
        deliver(evt);
        lk.lock();
        q().delivered++;
        q().cv.notify_all();
    }
}

}  // namespace

int input_report(const device* dev, uint8_t type, uint16_t code, int32_t value, bool sync, int32_t) {
    static std::once_flag started;
    std::call_once(started, [] { std::thread(input_thread).detach(); });
    std::lock_guard<std::mutex> g(q().m);
    q().events.push_back({dev, static_cast<uint8_t>(sync ? 1 : 0), type, code, value});
    q().reported++;
    q().cv.notify_all();
    return 0;
}

void tn_sim_input_wait_idle() {
    std::unique_lock<std::mutex> lk(q().m);
    q().cv.wait(lk, [] { return q().delivered == q().reported; });
}
