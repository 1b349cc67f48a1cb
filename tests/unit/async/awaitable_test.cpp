/*
 * Awaitables of native operations and the async lock, driven from Python
 * programs: each program steps its coroutines by hand (send), as an event
 * loop would, while native stand-in operations complete at once or when the
 * program says so. A stand-in asyncio core module shows the registration
 * with the event loop's I/O queue, and the poll answer follows the done flag.
 */
#include <string>
#include <vector>

#include "calls_fixture.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/runtime_exec.h"
#include "py/state.h"
#include "py/stream.h"
#include "supervisor/shared/async.h"

extern std::string program_output;

namespace {

// Operations started by slow(): their done flags, and what was cancelled.
std::vector<zinnworth_async_flag_t*> pending;
// Each cancelled slow operation adds its name and a space, in the order of cancelling.
std::string cancelled;

void* instant_start(zinnworth_async_flag_t* done, size_t, const qx_obj_t*, qx_map_t*) {
    // The flag is already set when start returns, so the first step finishes without a yield.
    done->store(true);
    return nullptr;
}

qx_obj_t instant_end(qx_obj_t first, void*, zinnworth_async_flag_t*) {
    return first;
}

void no_cancel(qx_obj_t, void*, zinnworth_async_flag_t*) {
    // An instant operation is over before it could be cancelled, so this mark must never show up;
    // programs check that cancels() is empty.
    cancelled += "!instant";
}

void* slow_start(zinnworth_async_flag_t* done, size_t, const qx_obj_t*, qx_map_t*) {
    // The flag belongs to the awaitable. Its address is kept so that finish can set it later, by
    // its position in the order of starting.
    pending.push_back(done);
    // A plain number and not an address: the first operation gets 1, so the value is never null.
    return reinterpret_cast<void*>(pending.size());
}

qx_obj_t slow_end(qx_obj_t first, void*, zinnworth_async_flag_t*) {
    return first;
}

void slow_cancel(qx_obj_t first, void*, zinnworth_async_flag_t*) {
    cancelled += qx_obj_str_get_str(first);
    cancelled += " ";
}

constinit const zinnworth_async_fun_obj_t instant_obj = {
    {&zinnworth_async_fun_type}, qx_fun_sig(1, 2, false), instant_start, instant_end, no_cancel};
constinit const zinnworth_async_fun_obj_t slow_obj = {
    {&zinnworth_async_fun_type}, qx_fun_sig(1, 1, false), slow_start, slow_end, slow_cancel};

// finish(i): completes the i-th slow operation, as an interrupt would.
qx_obj_t finish(qx_obj_t index) {
    // The checked access throws for an operation that has not started, instead of writing through
    // a bad pointer.
    pending.at(static_cast<size_t>(qx_obj_get_int(index)))->store(true);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(finish_obj, finish);

qx_obj_t cancels() {
    return qx_obj_new_str(cancelled.data(), cancelled.size());
}
QX_DEFINE_CONST_FUN_OBJ_0(cancels_obj, cancels);

// poll(aw): the awaitable's answer to a poll for readability.
qx_obj_t poll(qx_obj_t aw) {
    auto* proto = static_cast<const qx_stream_p_t*>(QX_OBJ_TYPE_GET_SLOT(qx_obj_get_type(aw), protocol));
    int err = 0;
    qx_uint_t readable = proto->ioctl(aw, QX_STREAM_POLL, 1, &err);
    qx_uint_t other = proto->ioctl(aw, QX_STREAM_FLUSH, 0, &err);
    // True needs readiness and also a refusal of the flush request with QX_EINVAL, so a false
    // answer alone does not say which part failed.
    return qx_obj_new_bool(readable == 1 && other == QX_STREAM_ERROR && err == QX_EINVAL);
}
QX_DEFINE_CONST_FUN_OBJ_1(poll_obj, poll);

qx_obj_t install_core(qx_obj_t core) {
    qx_obj_dict_store(QX_OBJ_FROM_PTR(QX_STATE_VM(qx_loaded_modules_dict)), QX_OBJ_NEW_QSTR(qstr_from_str("asyncio.core")),
                      core);
    return qx_const_none;
}
QX_DEFINE_CONST_FUN_OBJ_1(install_core_obj, install_core);

// A coroutine's return value arrives in StopIteration, so 'done x' means it ended with x and
// 'yield None' that it still waits. Other exceptions pass through to the program.
const char* const prelude = R"(
def step(coro):
    try:
        return 'yield %s' % (coro.send(None),)
    except StopIteration as e:
        return 'done %s' % (e.value,)
)";

std::string run(const std::string& program) {
    // The pointers left from the previous program must not be used again, and finish(0) has to
    // mean this program's first operation.
    pending.clear();
    cancelled.clear();
    program_output.clear();
    // A new module table keeps an asyncio.core installed by one test out of the next.
    QX_STATE_VM(qx_loaded_modules_dict) = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(qx_obj_new_dict(1)));
    qx_obj_t globals = qx_obj_new_dict(8);
    qx_obj_dict_store(globals, S("__name__"), S("__main__"));
    qx_obj_dict_store(globals, S("instant"), QX_OBJ_FROM_PTR(&instant_obj));
    qx_obj_dict_store(globals, S("slow"), QX_OBJ_FROM_PTR(&slow_obj));
    qx_obj_dict_store(globals, S("finish"), QX_OBJ_FROM_PTR(&finish_obj));
    qx_obj_dict_store(globals, S("cancels"), QX_OBJ_FROM_PTR(&cancels_obj));
    qx_obj_dict_store(globals, S("poll"), QX_OBJ_FROM_PTR(&poll_obj));
    qx_obj_dict_store(globals, S("install_core"), QX_OBJ_FROM_PTR(&install_core_obj));
    qx_obj_dict_store(globals, S("Lock"), QX_OBJ_FROM_PTR(&zinnworth_async_lock_type));
    auto* g = static_cast<qx_obj_dict_t*>(QX_OBJ_TO_PTR(globals));
    std::string src = std::string(prelude) + program;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qx_lexer_t* lex = qx_lexer_new_from_str_len(qstr_from_str("<test>"), src.data(), src.size(), 0);
        qx_parse_compile_execute(lex, QX_PARSE_FILE_INPUT, g, g);
        nlr_pop();
    } else {
        // An uncaught exception lands in the output after a "!", so the comparison fails and shows
        // the cause. The handler is popped only on the normal path, as the jump has already
        // removed it.
        program_output += "!" + std::string(qx_obj_get_type_str(nlr.ret_val)) + " " + exception_text(nlr.ret_val) + "\n";
    }
    return program_output;
}

class Awaitables : public CallsTest {};

// Stepping an awaitable that has already ended gives None and not its result again.
TEST_F(Awaitables, AnOperationThatCompletesAtOnceNeverYields) {
    EXPECT_EQ(run(R"(
async def f():
    return await instant(42)
print(step(f()))
aw = instant(7)
print(type(aw).__name__, type(instant).__name__)
print(step(aw), step(aw))
print(cancels() == '')
)"),
              "done 42\ncoroutine function\ndone 7 done None\nTrue\n");
}

TEST_F(Awaitables, AWaitingOperationYieldsUntilItsFlagIsSet) {
    EXPECT_EQ(run(R"(
async def f(tag):
    got = await slow(tag)
    return got + '!'
c = f('a')
print(step(c), step(c))
finish(0)
print(step(c))
print(cancels() == '')
)"),
              "yield None yield None\ndone a!\nTrue\n");
}

TEST_F(Awaitables, ArgumentsAreCheckedWhenCalledAndNothingStartsUntilAwaited) {
    EXPECT_EQ(run(R"(
try:
    slow()
except TypeError:
    print('TypeError')
aw = slow('x')
print(len(cancels()), step(aw) == 'yield None')
)"),
              "TypeError\n0 True\n");
    // The refused call and the creation of aw started nothing; only the step did.
    EXPECT_EQ(pending.size(), 1u);
}

// idle was never stepped, so closing it cancels nothing. The second close of aw and the close of
// tw after its throw add no entry, and closing outer reaches the operation it awaits.
TEST_F(Awaitables, CancellingRunsOnceAndOnlyForARunningOperation) {
    EXPECT_EQ(run(R"(
idle = slow('idle')
idle.close()
aw = slow('closed')
step(aw)
aw.close()
aw.close()
print(step(aw))
tw = slow('thrown')
step(tw)
try:
    tw.throw(ValueError('v'))
except ValueError as e:
    print('raised', e)
tw.close()
async def outer():
    await slow('outer')
c = outer()
step(c)
c.close()
print(cancels())
)"),
              "done None\nraised v\nclosed thrown outer \n");
}

// slow runs only inside the lock, so its indexes follow the order of entry. Once t1 leaves, t3 is
// stepped before t2 and must still yield, since t2 arrived first.
TEST_F(Awaitables, TheLockLetsTasksInOneAtATimeInArrivalOrder) {
    EXPECT_EQ(run(R"(
lock = Lock()
log = []
async def task(name, op):
    async with lock as held:
        log.append(name + (' in' if held is lock else ' ?'))
        await slow(name)
        log.append(name + ' out')
    return name
t1, t2, t3 = task('t1', 0), task('t2', 1), task('t3', 2)
print(step(t1), step(t2), step(t3), step(t2))
finish(0)
print(step(t1), step(t3))
print(step(t2))
finish(1)
print(step(t2), step(t3))
finish(2)
print(step(t3))
print(log)
)"),
              "yield None yield None yield None yield None\ndone t1 yield None\nyield None\n"
              "done t2 yield None\ndone t3\n"
              "['t1 in', 't1 out', 't2 in', 't2 out', 't3 in', 't3 out']\n");
}

// t2 is closed while it queues, before it starts an operation, so finish(1) belongs to t3. t4 then
// enters at its first step, which shows that the lock was free again.
TEST_F(Awaitables, CancellingAWaiterLeavesTheHolderAndTheQueue) {
    EXPECT_EQ(run(R"(
lock = Lock()
log = []
async def task(name):
    async with lock:
        log.append(name)
        await slow(name)
t1, t2, t3 = task('t1'), task('t2'), task('t3')
step(t1)
step(t2)
step(t3)
t2.close()
finish(0)
print(step(t1), step(t3))
finish(1)
print(step(t3))
t4 = task('t4')
step(t4)
print(log)
)"),
              "done None yield None\ndone None\n['t1', 't3', 't4']\n");
}

// The first step starts the operation but queues nothing, as cur_task is None. With a task set,
// the second step hands the same awaitable to _enqueue, and its poll turns true only after
// finish(0).
TEST_F(Awaitables, UnderAnAsyncioTaskTheEventLoopPollsTheAwaitable) {
    EXPECT_EQ(run(R"(
class Queue:
    def __init__(self):
        self.got = []
    def _enqueue(self, aw, kind):
        self.got.append(kind)
        self.aw = aw
class Core:
    cur_task = None
    _io_queue = Queue()
install_core(Core)
aw = slow('q')
step(aw)
print(Core._io_queue.got)
Core.cur_task = 'task'
step(aw)
print(Core._io_queue.got, Core._io_queue.aw is aw, poll(aw))
finish(0)
print(poll(aw), step(aw))
)"),
              "[]\n[1] True False\nTrue done q\n");
}

}  // namespace
