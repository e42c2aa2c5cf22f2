// The PulseAudio client library is loaded at run time (Qt Multimedia has
// loaded it already wherever it plays through PulseAudio), so the build
// needs none of its headers: the few calls used are declared here as the
// library exports them (C linkage, opaque handles).

#include "platform/SoundOutputProbe.h"

#include <QElapsedTimer>
#include <QThread>

#include <dlfcn.h>

namespace platform {
namespace {

struct PaMainloop;
struct PaMainloopApi;
struct PaContext;
struct PaOperation;
using SinkInfoCallback = void (*)(PaContext*, const void* info, int eol, void* userdata);

// pa_context_state_t and pa_operation_state_t values used here.
constexpr int contextReady = 4;
constexpr int contextFailed = 5;
constexpr int contextTerminated = 6;
constexpr int operationRunning = 0;
constexpr int contextNoAutospawn = 1; // PA_CONTEXT_NOAUTOSPAWN

// dlsym returns untyped addresses, so each signature must match the library's own; nothing would
// catch a mismatch. The pointers may be called only when loaded is true.
struct PulseCalls
{
    PaMainloop* (*mainloopNew)();
    void (*mainloopFree)(PaMainloop*);
    PaMainloopApi* (*mainloopGetApi)(PaMainloop*);
    int (*mainloopIterate)(PaMainloop*, int block, int* retval);
    PaContext* (*contextNew)(PaMainloopApi*, const char* name);
    int (*contextConnect)(PaContext*, const char* server, int flags, const void* spawnApi);
    int (*contextGetState)(PaContext*);
    void (*contextDisconnect)(PaContext*);
    void (*contextUnref)(PaContext*);
    PaOperation* (*getSinkInfoByName)(PaContext*, const char* name, SinkInfoCallback, void* userdata);
    int (*operationGetState)(PaOperation*);
    void (*operationUnref)(PaOperation*);
    bool loaded = false;
};

// F is deduced from the field passed in, so the address takes that field's exact type.
template <typename F>
bool Resolve(void* library, const char* name, F* f)
{
    *f = reinterpret_cast<F>(dlsym(library, name));
    return *f != nullptr;
}

// Loaded once (thread-safe static); never unloaded.
const PulseCalls& Pulse()
{
    static const PulseCalls calls = [] {
        // Zeroed, so a return before the symbols are looked up leaves loaded false.
        PulseCalls c{};
        void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return c;
        // The chain stops at the first missing symbol and leaves the later pointers null, so
        // loaded stands for the whole set.
        c.loaded = Resolve(library, "pa_mainloop_new", &c.mainloopNew)
                   && Resolve(library, "pa_mainloop_free", &c.mainloopFree)
                   && Resolve(library, "pa_mainloop_get_api", &c.mainloopGetApi)
                   && Resolve(library, "pa_mainloop_iterate", &c.mainloopIterate)
                   && Resolve(library, "pa_context_new", &c.contextNew)
                   && Resolve(library, "pa_context_connect", &c.contextConnect)
                   && Resolve(library, "pa_context_get_state", &c.contextGetState)
                   && Resolve(library, "pa_context_disconnect", &c.contextDisconnect)
                   && Resolve(library, "pa_context_unref", &c.contextUnref)
                   && Resolve(library, "pa_context_get_sink_info_by_name", &c.getSinkInfoByName)
                   && Resolve(library, "pa_operation_get_state", &c.operationGetState)
                   && Resolve(library, "pa_operation_unref", &c.operationUnref);
        return c;
    }();
    return calls;
}

struct Answer
{
    bool found = false;
};

// Called from within mainloopIterate, on the probing thread, so the flag needs no lock. A found
// sink comes with eol 0 and its info; the closing call has a non-zero eol and no info, so an
// unknown name leaves found false.
void OnSinkInfo(PaContext*, const void* info, int eol, void* userdata)
{
    if (eol == 0 && info)
        static_cast<Answer*>(userdata)->found = true;
}

} // namespace

// Runs a private main loop on the calling thread, first until the context is ready and then until
// the sink query is answered, so the caller is held up for about timeoutMs at worst. Unknown means
// the library or its loop could not be had; a failed connection counts as Absent.
SoundOutputPresence ProbeSoundOutput(const QByteArray& id, int timeoutMs)
{
    const PulseCalls& pa = Pulse();
    if (!pa.loaded)
        return SoundOutputPresence::Unknown;
    if (id.isEmpty())
        return SoundOutputPresence::Absent;
    PaMainloop* loop = pa.mainloopNew();
    if (!loop)
        return SoundOutputPresence::Unknown;
    PaContext* context = pa.contextNew(pa.mainloopGetApi(loop), "lumivane output probe");
    SoundOutputPresence result = SoundOutputPresence::Absent;
    if (context && pa.contextConnect(context, nullptr, contextNoAutospawn, nullptr) >= 0) {
        // One timer covers both waits: with timeoutMs 300 and 200 ms spent connecting, the query
        // has 100 ms left.
        QElapsedTimer timer;
        timer.start();
        // Iterated without blocking, so a server that never answers costs
        // at most the time-out.
        const auto step = [&] {
            // Zero means nothing was dispatched; the half-millisecond sleep then keeps the loop
            // from spinning.
            if (pa.mainloopIterate(loop, 0, nullptr) == 0)
                QThread::usleep(500);
            return timer.elapsed() < timeoutMs;
        };
        int state = pa.contextGetState(context);
        // step comes last, so a settled state ends the wait without another iteration.
        while (state != contextReady && state != contextFailed && state != contextTerminated && step())
            state = pa.contextGetState(context);
        if (state == contextReady) {
            Answer answer;
            const QByteArray name = id; // NUL-terminated copy
            if (PaOperation* op = pa.getSinkInfoByName(context, name.constData(), &OnSinkInfo, &answer)) {
                while (pa.operationGetState(op) == operationRunning && step()) {
                }
                // Asked again because the last step may both finish the query and use up the time;
                // that answer still counts.
                const bool done = pa.operationGetState(op) != operationRunning;
                pa.operationUnref(op);
                // No answer in time counts as absent: the caller tries later.
                result = done && answer.found ? SoundOutputPresence::Present : SoundOutputPresence::Absent;
            }
        }
        pa.contextDisconnect(context);
    }
    // The context goes before the loop whose API it was built on.
    if (context)
        pa.contextUnref(context);
    pa.mainloopFree(loop);
    return result;
}

} // namespace platform
