// The board's core: its RAM, the main thread, resets and identity.
//
// RAM is one mapping of the board's size, at the board's address when the
// host allows (the sanitizer build keeps its shadow there, so it falls back to
// any address). Layout, low to high:
//   [guard page][main thread stack region] ... [no-init words]  <- static image
//   [kernel heap arena ......................................]  <- free RAM
// The no-init words (bootloader register, reset cause, saved word: the last
// word of the image) are all that a reset keeps. A reset re-executes the
// process and hands the words, and the endpoints the front end asked to keep,
// to the new instance through its environment. The main thread's stack is a
// host thread stack inside the region; the host's thread control block takes
// the top of it, like the kernel's reserve on the board, and the usable part
// below that is exactly the board's main stack size.
#include "sim/board/board.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "board/build_settings.h"
#include "sim/board/status_led.h"
#include "sim/rtos/kernel_internal.h"
#include "tn_hw.h"
#include "zephyr/drivers/hwinfo.h"
#include "zephyr/sys/reboot.h"

namespace {

constexpr size_t page = 4096;
#if defined(TN_SANITIZE)
constexpr size_t stack_reserve = 64 * 1024;
#else
constexpr size_t stack_reserve = 16 * 1024;
#endif
constexpr size_t stack_region = (tn_board_main_stack_size + stack_reserve + page - 1) & ~(page - 1);
static_assert(page + stack_region + page <= tn_board_image_size);

constexpr const char* noinit_env = "TN_BOARD_NOINIT";
constexpr const char* kept_fds_env = "TN_BOARD_KEPT_FDS";
// What the hardware around the chip keeps across a restart: the power state,
// the boot button and the count of starts.
constexpr const char* power_env = "TN_BOARD_POWER_OFF";
constexpr const char* button_env = "TN_BOARD_BUTTON";
constexpr const char* starts_env = "TN_BOARD_STARTS";
// A planned press that has not begun yet: "rgb:after_ms:hold_ms".
constexpr const char* button_plan_env = "TN_BOARD_BUTTON_PLAN";

enum class restart_kind { warm, cold, power_off };

struct noinit_words {
    uint32_t gpregret;
    uint32_t reset_cause;
    uint32_t saved_word;
};

struct board_ram {
    uint8_t* base;
    tn_hw_ram_layout layout;
    volatile noinit_words* noinit;
    uint8_t* stack_lo;
};

[[noreturn]] void halt(const char* what) {
    std::fprintf(stderr, "board halted: %s\n", what);
    std::abort();
}

uint8_t* map_ram() {
    void* want = reinterpret_cast<void*>(tn_board_ram_base);
    void* p = mmap(want, tn_board_ram_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                   -1, 0);
    if (p != MAP_FAILED && p != want) {
        munmap(p, tn_board_ram_size);
        p = MAP_FAILED;
    }
    if (p == MAP_FAILED) {
        p = mmap(nullptr, tn_board_ram_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (p == MAP_FAILED) {
        halt("no host memory for the board's RAM");
    }
    return static_cast<uint8_t*>(p);
}

// The words a previous instance passed on, or those of a power-on.
noinit_words initial_noinit() {
    noinit_words w{0, RESET_POR, 0};
    if (const char* s = std::getenv(noinit_env)) {
        unsigned g = 0, c = 0, v = 0;
        if (std::sscanf(s, "%x:%x:%x", &g, &c, &v) == 3) {
            w = noinit_words{g, c, v};
        }
        unsetenv(noinit_env);
    }
    return w;
}

board_ram make_ram() {
    board_ram r{};
    r.base = map_ram();
    uint8_t* image_end = r.base + tn_board_image_size;
    r.layout = tn_hw_ram_layout{r.base, image_end, r.base + tn_board_ram_size};
    r.noinit = reinterpret_cast<volatile noinit_words*>(image_end - sizeof(noinit_words));
    noinit_words w = initial_noinit();
    r.noinit->gpregret = w.gpregret;
    r.noinit->reset_cause = w.reset_cause;
    r.noinit->saved_word = w.saved_word;
    mprotect(r.base, page, PROT_NONE);
    r.stack_lo = r.base + page;
    return r;
}

board_ram& ram() {
    static board_ram r = make_ram();
    return r;
}

bool env_flag(const char* name) {
    const char* v = std::getenv(name);
    bool on = v != nullptr && v[0] == '1';
    unsetenv(name);
    return on;
}

uint32_t env_count(const char* name) {
    const char* v = std::getenv(name);
    uint32_t n = v != nullptr ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : 0;
    unsetenv(name);
    return n;
}

std::atomic<bool> boot_button{env_flag(button_env)};

// A press a person makes on seeing the status LED show a colour: it begins
// `after_ns` after the first time the firmware, polling the button, finds the
// LED showing `rgb`, and lasts `hold_ns`.
struct button_plan {
    bool armed;
    uint32_t rgb;
    int64_t after_ns;
    int64_t hold_ns;
    int64_t seen_ns;  // when the colour was seen; -1 before
};

button_plan env_plan() {
    button_plan p{false, 0, 0, 0, -1};
    unsigned rgb = 0, after = 0, hold = 0;
    if (const char* s = std::getenv(button_plan_env); s != nullptr && std::sscanf(s, "%x:%u:%u", &rgb, &after, &hold) == 3) {
        p = button_plan{true, rgb, int64_t{after} * 1000000, int64_t{hold} * 1000000, -1};
    }
    unsetenv(button_plan_env);
    return p;
}

std::mutex plan_mutex;
button_plan plan = env_plan();

bool planned_press() {
    std::lock_guard<std::mutex> g(plan_mutex);
    if (!plan.armed) {
        return false;
    }
    int64_t now = tn_sim_board_ns();
    if (plan.seen_ns < 0) {
        if (tn_board_led_shown() != plan.rgb) {
            return false;
        }
        plan.seen_ns = now;
    }
    int64_t since = now - plan.seen_ns;
    if (since >= plan.after_ns + plan.hold_ns) {
        plan.armed = false;
    }
    return plan.armed && since >= plan.after_ns;
}

// A plan whose colour has not been seen goes on to the next start.
void pass_plan_on() {
    std::lock_guard<std::mutex> g(plan_mutex);
    if (!plan.armed || plan.seen_ns >= 0) {
        return;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%x:%lld:%lld", plan.rgb, static_cast<long long>(plan.after_ns / 1000000),
                  static_cast<long long>(plan.hold_ns / 1000000));
    setenv(button_plan_env, text, 1);
}
std::atomic<tn_hw_display> fitted_display{tn_hw_display::none};
const bool powered_off = env_flag(power_env);
const uint32_t starts = env_count(starts_env) + 1;
std::atomic<bool> observe_resets{false};
std::atomic<bool> restart_on_reset{false};
std::atomic<uint32_t> reset_count{0};
std::atomic<bool> main_running{false};
std::atomic<bool> restarting{false};
std::atomic<void (*)()> before_restart{nullptr};

std::mutex identity_mutex;
std::string& identity = *new std::string("tindral-sim-board");  // outlives main

std::mutex kept_mutex;
std::map<std::string, int>& kept_fds() {
    static std::map<std::string, int>& fds = *[] {
        auto* m = new std::map<std::string, int>;
        if (const char* s = std::getenv(kept_fds_env)) {
            std::istringstream in(s);
            std::string item;
            while (std::getline(in, item, ',')) {
                size_t eq = item.find('=');
                if (eq != std::string::npos) {
                    (*m)[item.substr(0, eq)] = std::atoi(item.c_str() + eq + 1);
                }
            }
            unsetenv(kept_fds_env);
        }
        return m;
    }();
    return fds;
}

// ---- the main thread ----

#if !defined(TN_SANITIZE)
// A processor fault halts the board: say so, then die of the same signal.
// The sanitizer build keeps its own reports instead.
void report_fault(int sig) {
    static const char text[] = "board halted: processor fault\n";
    ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    signal(sig, SIG_DFL);
    raise(sig);
}
#endif

void catch_faults() {
#if !defined(TN_SANITIZE)
    // The handler runs on its own stack, so a main-stack overflow into the guard page is reported too.
    static uint8_t alt_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = report_fault;
    sa.sa_flags = SA_ONSTACK;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        sigaction(sig, &sa, nullptr);
    }
#endif
}

struct main_call {
    int (*entry)();
    int result;
};

void* main_thread(void* arg) {
    main_call* call = static_cast<main_call*>(arg);
    board_ram& r = ram();
    uintptr_t top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & ~uintptr_t{15};
    uintptr_t lo = reinterpret_cast<uintptr_t>(r.stack_lo);
    uintptr_t end = lo + stack_region;
    if (top < lo + tn_board_main_stack_size) {
        halt("the host's thread block leaves too little of the main stack region");
    }
    uintptr_t start = top - tn_board_main_stack_size;
    catch_faults();
    k_thread* self = k_current_get();
    self->prio = 0;
    self->stack_info = k_thread_stack_info{start, end - start, end - top};
    call->result = call->entry();
    return nullptr;
}

// ---- resets ----

void clear(uint8_t* from, uint8_t* to) {
    if (to > from) {
        std::memset(from, 0, static_cast<size_t>(to - from));
    }
}

// Test mode: what a restart would do, without leaving the process.
void reset_in_place() {
    tn_kernel::reset_state();
    tn_kernel::reset_work_queue();
    tn_kernel::heap_reset();
    board_ram& r = ram();
    uint8_t* after_stack = r.stack_lo + stack_region;
    if (!main_running) {
        clear(r.stack_lo, after_stack);
    }
    clear(after_stack, reinterpret_cast<uint8_t*>(const_cast<noinit_words*>(r.noinit)));
    clear(r.layout.image_end, r.layout.ram_end);
    reset_count++;
}

std::vector<std::string> own_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string arg;
    std::istringstream parts(all);
    while (std::getline(parts, arg, '\0')) {
        args.push_back(arg);
    }
    return args;
}

// Every descriptor but the standard ones and the kept ones closes on exec.
std::string prepare_descriptors() {
    std::lock_guard<std::mutex> g(kept_mutex);
    std::string list;
    std::map<int, bool> keep;
    for (const auto& [name, fd] : kept_fds()) {
        keep[fd] = true;
        list += (list.empty() ? "" : ",") + name + "=" + std::to_string(fd);
    }
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            int fd = std::atoi(e->d_name);
            if (e->d_name[0] == '.' || fd <= 2 || fd == dirfd(d)) {
                continue;
            }
            int flags = fcntl(fd, F_GETFD);
            if (flags >= 0) {
                fcntl(fd, F_SETFD, keep.count(fd) ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC);
            }
        }
        closedir(d);
    }
    return list;
}

[[noreturn]] void restart_process(restart_kind kind) {
    if (void (*hook)() = before_restart.load()) {
        hook();
    }
    restarting = true;
    volatile noinit_words* w = ram().noinit;
    char words[64];
    std::snprintf(words, sizeof words, "%x:%x:%x", w->gpregret, w->reset_cause, w->saved_word);
    if (kind == restart_kind::warm) {
        setenv(noinit_env, words, 1);
    }
    if (kind == restart_kind::power_off) {
        setenv(power_env, "1", 1);
    }
    setenv(button_env, boot_button ? "1" : "0", 1);
    pass_plan_on();
    setenv(starts_env, std::to_string(starts).c_str(), 1);
    setenv(kept_fds_env, prepare_descriptors().c_str(), 1);
    std::vector<std::string> args = own_command_line();
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv("/proc/self/exe", argv.data());
    halt("the reset could not restart the firmware");
}

uint64_t fnv1a64(const std::string& s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) {
        h = (h ^ c) * 0x100000001b3ull;
    }
    return h;
}

}  // namespace

// ---- board controls ----

int tn_board_run_main(int (*entry)()) {
    tn_board_status_led_attach();
    board_ram& r = ram();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, r.stack_lo, stack_region);
    main_call call{entry, 0};
    pthread_t thread;
    main_running = true;
    if (pthread_create(&thread, &attr, main_thread, &call) != 0) {
        halt("the main thread could not start");
    }
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    main_running = false;
    return call.result;
}

void tn_board_reset(uint32_t cause) {
    volatile noinit_words* w = ram().noinit;
    w->reset_cause = w->reset_cause | cause;
    if (observe_resets) {
        reset_in_place();
    } else if (restart_on_reset) {
        restart_process(restart_kind::warm);
    } else {
        char what[80];
        std::snprintf(what, sizeof what, "reset requested (saved word 0x%08x); this program does not restart",
                      static_cast<unsigned>(w->saved_word));
        halt(what);
    }
    tn_kernel::release_thread_locks();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

bool tn_board_restarting() {
    return restarting;
}

void tn_board_power_off() {
    restart_process(restart_kind::power_off);
}

void tn_board_power_on() {
    restart_process(restart_kind::cold);
}

bool tn_board_powered_off() {
    return powered_off;
}

uint32_t tn_board_starts() {
    return starts;
}

bool tn_board_boot_button() {
    return boot_button;
}

void tn_board_keep_fd(const char* name, int fd) {
    std::lock_guard<std::mutex> g(kept_mutex);
    kept_fds()[name] = fd;
}

int tn_board_kept_fd(const char* name) {
    std::lock_guard<std::mutex> g(kept_mutex);
    auto it = kept_fds().find(name);
    return it == kept_fds().end() ? -1 : it->second;
}

void tn_board_before_restart(void (*hook)()) {
    before_restart = hook;
}

void tn_board_restart_on_reset(bool on) {
    restart_on_reset = on;
}

void tn_board_observe_resets(bool on) {
    observe_resets = on;
}

uint32_t tn_board_reset_count() {
    return reset_count;
}

void tn_board_set_identity(const std::string& id) {
    std::lock_guard<std::mutex> g(identity_mutex);
    identity = id;
}

void tn_board_set_boot_button(bool pressed) {
    boot_button = pressed;
}

void tn_board_plan_boot_button(uint32_t rgb, uint32_t after_ms, uint32_t hold_ms) {
    std::lock_guard<std::mutex> g(plan_mutex);
    plan = button_plan{true, rgb, int64_t{after_ms} * 1000000, int64_t{hold_ms} * 1000000, -1};
}

void tn_board_fit_display(tn_hw_display display) {
    fitted_display = display;
}

// ---- what the firmware sees ----

const tn_hw_ram_layout& tn_hw_ram() {
    return ram().layout;
}

volatile uint32_t& tn_hw_saved_word() {
    return ram().noinit->saved_word;
}

void tn_hw_gpregret_set(uint8_t value) {
    ram().noinit->gpregret = value;
}

uint8_t tn_hw_gpregret_get() {
    return static_cast<uint8_t>(ram().noinit->gpregret);
}

bool tn_hw_boot_button_pressed() {
    return boot_button || planned_press();
}

tn_hw_display tn_hw_fitted_display() {
    return fitted_display;
}

void sys_reboot(int) {
    tn_board_reset(RESET_SOFTWARE);
}

int hwinfo_get_reset_cause(uint32_t* cause) {
    *cause = ram().noinit->reset_cause;
    return 0;
}

int hwinfo_clear_reset_cause() {
    ram().noinit->reset_cause = 0;
    return 0;
}

ssize_t hwinfo_get_device_id(uint8_t* buffer, size_t length) {
    uint64_t id;
    {
        std::lock_guard<std::mutex> g(identity_mutex);
        id = fnv1a64(identity);
    }
    size_t n = length < sizeof id ? length : sizeof id;
    for (size_t i = 0; i < n; i++) {
        buffer[i] = static_cast<uint8_t>(id >> (8 * (7 - i)));
    }
    return static_cast<ssize_t>(n);
}
