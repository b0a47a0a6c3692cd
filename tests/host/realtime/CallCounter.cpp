// The replacements: each notes the call when its thread counts, then forwards to the C library's
// own function, found with dlsym (RTLD_NEXT). Nothing here allocates or locks on the counted path.
// The executable exports these (ENABLE_EXPORTS), so the plug-ins it loads bind to them as well.

#include "CallCounter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace quorvane::rt
{
namespace
{
// Counts the C library calls a thread makes between startCounting and stopCounting, by defining
// functions with the library's own names and passing each call on. Every replacement reports to
// note, which adds to thread-local counts and, when tracing is on, also stores a stack in a shared
// array. The heap replacements take the library's functions from one table that is filled on first
// use, with a small static pool serving requests made during that lookup; the other replacements
// keep one pointer each. Counting is started and stopped on the thread being measured. total and
// describe then summarise the returned counts by kind, while printTraces groups the stored stacks,
// names their frames and empties the store.
struct Entry
{
    const char* name;
    Kind kind;
};

// Looked up by the numeric value of a Call, as the counts are, so the row order must match the
// enumerators.
constexpr Entry entries[] = {
#define QUORVANE_RT_ENTRY(name, kind) { #name, Kind::kind },
    QUORVANE_RT_CALLS (QUORVANE_RT_ENTRY)
#undef QUORVANE_RT_ENTRY
};

// Trivially initialised thread-locals of the executable: reading them allocates nothing.
thread_local bool counting = false;
thread_local bool inside = false; // a counted call's own work (tracing) is not counted again
thread_local Counts counts {};

// Stacks of counted calls, for finding where they come from; only one thread counts at a time.
constexpr int traceDepth = 24;
constexpr size_t maxTraces = 8192;
struct Trace
{
    Call call;
    int depth;
    void* frames[traceDepth];
};
// A plain flag shared by all threads; startCounting sets it before it turns counting on, so note
// reads a settled value.
bool tracing = false;
Trace traces[maxTraces];
// Hands out slots in traces. It keeps rising past maxTraces, so readers must clamp it before using
// it as a length.
std::atomic<size_t> numTraces { 0 };

// Every replacement passes through here, on counted and uncounted threads alike, so the common
// case is two thread-local reads and a return. Only the calling thread's counts change.
void note (Call call) noexcept
{
    if (! counting || inside)
        return;
    // Taking a backtrace can itself allocate or lock, which comes back into these replacements.
    // With the flag up, those nested calls return at the check above instead of being counted or
    // recursing without end.
    inside = true;
    ++counts[(size_t) call];
    if (tracing)
    {
        // The atomic increment gives each trace a slot of its own. Once the array is full further
        // stacks are dropped, but the counts above stay exact.
        const auto i = numTraces.fetch_add (1);
        if (i < maxTraces)
        {
            traces[i].call = call;
            traces[i].depth = backtrace (traces[i].frames, traceDepth);
        }
    }
    inside = false;
}

// dlsym may allocate while the allocation functions are being looked up; those few early blocks
// come from here and are never given back.
alignas (std::max_align_t) char bootstrap[64 * 1024];
size_t bootstrapUsed = 0;
// True while resolveAllocation runs, so that an allocation made by the lookup does not start a
// second lookup.
bool resolving = false;

// Tells pool blocks from library blocks by address alone. Anything that frees or resizes must ask
// this first, since the C library never handed out the pool's blocks and cannot take them back.
bool fromBootstrap (const void* p) noexcept
{
    return p >= bootstrap && p < bootstrap + sizeof (bootstrap);
}

void* bootstrapAllocate (size_t size) noexcept
{
    // Rounds the used size up to the next multiple of the strictest alignment. With an alignment
    // of 16 and 20 bytes used, (20 + 15) / 16 * 16 gives 32, so a 100-byte request occupies 32 to
    // 131 and leaves 132 used.
    const auto start = (bootstrapUsed + alignof (std::max_align_t) - 1) / alignof (std::max_align_t) * alignof (std::max_align_t);
    // The pool has no fallback, because the library's allocator is not known yet; running out ends
    // the program.
    if (start + size > sizeof (bootstrap))
        std::abort();
    bootstrapUsed = start + size;
    return bootstrap + start;
}

// The library's own allocation functions. Calls made through these pointers bypass the
// replacements, so the wrappers can allocate without being counted a second time.
struct Real
{
    void* (*malloc) (size_t);
    void* (*calloc) (size_t, size_t);
    void* (*realloc) (void*, size_t);
    void (*free) (void*);
    int (*posix_memalign) (void**, size_t, size_t);
    void* (*aligned_alloc) (size_t, size_t);
    void* (*memalign) (size_t, size_t);
    void* (*valloc) (size_t);
};
// Zero-initialised before any constructor runs, so a null malloc pointer reliably means "not
// looked up yet", even for allocations made very early in start-up.
Real real {};

/** Points `f` at the C library's function of this name (and symbol version, where the library
    keeps an older one under the same name). What the lookup itself calls is not counted. */
template <typename F>
void find (F& f, const char* name, const char* version = nullptr) noexcept
{
    // Saved and restored rather than simply cleared, so a lookup made while the flag is already up
    // does not lower it for its caller.
    const auto wasInside = inside;
    inside = true;
    // RTLD_NEXT searches the objects after this one, which skips the replacement of the same name.
    // A plain lookup could return the replacement itself, and forwarding would then call itself
    // forever.
    void* p = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name);
    inside = wasInside;
    if (p == nullptr)
    {
        static const char message[] = "CallCounter: a C library function is missing\n";
        // Written straight to standard error without stdio, which might need the very allocator
        // that could not be found. The size leaves out the terminating null.
        [[maybe_unused]] const auto ignored = ::write (2, message, sizeof (message) - 1);
        std::abort();
    }
    f = reinterpret_cast<F> (p);
}

// Gathers the pointers in a local table and publishes them in one assignment at the end. Until
// then real.malloc stays null, so a malloc or calloc made by the lookup is served from the pool
// instead of through a half-filled table.
void resolveAllocation() noexcept
{
    resolving = true;
    Real r {};
    find (r.malloc, "malloc");
    find (r.calloc, "calloc");
    find (r.realloc, "realloc");
    find (r.free, "free");
    find (r.posix_memalign, "posix_memalign");
    find (r.aligned_alloc, "aligned_alloc");
    find (r.memalign, "memalign");
    find (r.valloc, "valloc");
    // Stored before the resolving flag drops: in the other order there would be a moment with no
    // pointer and no lookup under way, in which an allocation would start the lookup again.
    real = r;
    resolving = false;
}

// Looks the functions up on the first call and costs one pointer test afterwards. It returns false
// only to a call that arrives while the lookup is still running; that caller has to use the pool.
bool allocationReady() noexcept
{
    if (real.malloc == nullptr && ! resolving)
        resolveAllocation();
    return real.malloc != nullptr;
}

// Shared by the unaligned forms of operator new. It calls the library's malloc directly, so a new
// expression counts once as operator_new and not again as malloc.
void* allocate (size_t size) noexcept
{
    note (Call::operator_new);
    // A zero-size new must still yield a distinct non-null pointer, while malloc (0) may return
    // null, which allocateOrThrow would take for a failure. Asking for one byte avoids that.
    return allocationReady() ? real.malloc (size == 0 ? 1 : size) : bootstrapAllocate (size);
}

void* allocateAligned (size_t size, size_t alignment) noexcept
{
    note (Call::operator_new);
    allocationReady();
    void* p = nullptr;
    // posix_memalign needs an alignment that is a power of two and a multiple of the pointer size,
    // so smaller requests are raised: with 8-byte pointers, 4 becomes 8. It reports failure
    // through its return value, turned into null here.
    return real.posix_memalign (&p, std::max (alignment, sizeof (void*)), size == 0 ? 1 : size) == 0 ? p : nullptr;
}

// One release path serves every form of operator delete, because blocks from both malloc and
// posix_memalign go back through free. Null and pool pointers return before the count, so they
// never show up as a delete.
void deallocate (void* p) noexcept
{
    if (p == nullptr || fromBootstrap (p))
        return;
    note (Call::operator_delete);
    real.free (p);
}

void* allocateOrThrow (size_t size)
{
    if (auto* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
{
    if (auto* p = allocateAligned (size, (size_t) alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

const char* nameOf (Call c) noexcept { return entries[(size_t) c].name; }
Kind kindOf (Call c) noexcept { return entries[(size_t) c].kind; }

// Must run on the thread to be measured, since the flag and the counts are thread-local. Counts
// restart from zero, but stored traces do not: they pile up over several runs until printTraces
// takes them.
void startCounting() noexcept
{
    tracing = std::getenv ("QUORVANE_RT_TRACE") != nullptr;
    if (tracing)
    {
        void* warm[2]; // the first backtrace loads the unwinder, which allocates: not while counting
        backtrace (warm, 2);
    }
    counts = {};
    // Comes last, so the environment lookup, the warm-up backtrace and the reset are not part of
    // the result.
    counting = true;
}

// Call it on the thread that called startCounting; any other thread would get its own counts.
// Counting goes off first, and the counts stay in place until the next start.
Counts stopCounting() noexcept
{
    counting = false;
    return counts;
}

uint64_t total (const Counts& c, Kind kind) noexcept
{
    uint64_t sum = 0;
    for (size_t i = 0; i < numCalls; ++i)
        if (entries[i].kind == kind)
            sum += c[i];
    return sum;
}

// Lists the non-zero calls of one kind in table order. If malloc and free share that kind, with 3
// and 2 calls, they appear as "malloc 3" and "free 2" with a comma between. The text is built with
// allocations, so use it after stopCounting.
std::string describe (const Counts& c, Kind kind)
{
    std::string text;
    for (size_t i = 0; i < numCalls; ++i)
        if (entries[i].kind == kind && c[i] != 0)
            text += (text.empty() ? "" : ", ") + std::string (entries[i].name) + " " + std::to_string (c[i]);
    return text.empty() ? "none" : text;
}

// Meant for after counting has stopped: it allocates, starts processes and prints, and would
// otherwise add to the counts it reports on.
void printTraces()
{
    // Takes the number and resets it in one step, so the next run fills the array from the start.
    // The clamp is needed because note counts past the end: 9000 traced calls give 8192 stacks
    // here.
    const auto n = std::min (numTraces.exchange (0), maxTraces);
    if (n == 0)
        return;

    // Each frame as module and offset, then named by addr2line, one run per module.
    struct Frame
    {
        std::string module;
        uintptr_t offset;
    };
    // The first frames are this file's own (the replacement and its bookkeeping): the stack
    // starts at the first frame outside the executable.
    Dl_info self {};
    // The load address of the module holding this function identifies the executable; every frame
    // is compared with it.
    dladdr ((void*) &printTraces, &self);
    const auto outside = [&] (void* address)
    {
        Dl_info info {};
        // An address that belongs to no known module counts as outside, so it ends the skipping
        // and stays in the printed stack.
        return dladdr (address, &info) == 0 || info.dli_fbase != self.dli_fbase;
    };

    std::map<std::pair<Call, std::vector<void*>>, int> distinct;
    for (size_t i = 0; i < n; ++i)
    {
        auto* first = traces[i].frames;
        auto* end = traces[i].frames + traces[i].depth;
        // If the whole stack lies within the executable, first reaches end and the trace prints as
        // the call name and count with no frames.
        while (first != end && ! outside (*first))
            ++first;
        // Keyed by the call and the remaining addresses, so repeated calls from one place collapse
        // into a single entry with a count.
        ++distinct[{ traces[i].call, std::vector<void*> (first, end) }];
    }

    std::map<void*, Frame> frames;
    std::map<std::string, std::vector<uintptr_t>> byModule;
    for (const auto& [key, count] : distinct)
        for (auto* address : key.second)
        {
            Dl_info info {};
            // Many stacks share frames, so each address is resolved once. One that cannot be
            // resolved gets no entry and is printed as a bare pointer below.
            if (frames.count (address) != 0 || dladdr (address, &info) == 0 || info.dli_fname == nullptr)
                continue;
            // A return address points after the call; one byte back is inside it.
            const auto offset = (uintptr_t) address - (uintptr_t) info.dli_fbase - 1;
            frames[address] = { info.dli_fname, offset };
            byModule[info.dli_fname].push_back (offset);
        }

    std::map<std::pair<std::string, uintptr_t>, std::string> names;
    for (const auto& [module, offsets] : byModule)
    {
        // -f makes addr2line print two lines for each address, the function and then file:line,
        // and -C demangles the names. All offsets of a module go into one command because starting
        // the tool is the slow part.
        std::string command = "addr2line -f -C -e '" + module + "'";
        for (auto offset : offsets)
        {
            char hex[32];
            std::snprintf (hex, sizeof (hex), " 0x%lx", (unsigned long) offset);
            command += hex;
        }
        if (auto* pipe = popen (command.c_str(), "r"))
        {
            char line[4096];
            // Answers arrive in the order the offsets were passed, so walking the same list again
            // pairs each name with its offset. The second read only skips the file:line row;
            // without it every other name would be wrong. If the output ends early, the remaining
            // frames keep an empty name.
            for (auto offset : offsets)
            {
                if (std::fgets (line, sizeof (line), pipe) == nullptr)
                    break;
                names[{ module, offset }] = std::string (line, strcspn (line, "\n"));
                if (std::fgets (line, sizeof (line), pipe) == nullptr) // file:line
                    break;
            }
            pclose (pipe);
        }
    }

    for (const auto& [key, count] : distinct)
    {
        std::printf ("%s x%d\n", nameOf (key.first), count);
        for (auto* address : key.second)
        {
            const auto it = frames.find (address);
            if (it == frames.end())
            {
                std::printf ("    %p\n", address);
                continue;
            }
            const auto& f = it->second;
            // Only the file name of the module is shown. Without a slash rfind returns npos, and
            // adding 1 wraps it to 0, which keeps the whole name.
            std::printf ("    %s  (%s+0x%lx)\n", names[{ f.module, f.offset }].c_str(),
                         f.module.substr (f.module.rfind ('/') + 1).c_str(), (unsigned long) f.offset);
        }
    }
}
} // namespace quorvane::rt

using quorvane::rt::Call;
using quorvane::rt::note;

// ---- the heap -------------------------------------------------------------------------------

extern "C" void* malloc (size_t size) noexcept
{
    // Readiness is checked before note, so allocations served from the pool are not counted.
    if (! quorvane::rt::allocationReady())
        return quorvane::rt::bootstrapAllocate (size);
    note (Call::malloc);
    return quorvane::rt::real.malloc (size);
}

extern "C" void* calloc (size_t n, size_t size) noexcept
{
    if (! quorvane::rt::allocationReady())
        return std::memset (quorvane::rt::bootstrapAllocate (n * size), 0, n * size);
    note (Call::calloc);
    return quorvane::rt::real.calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size) noexcept
{
    // A pool block cannot be given to the library's realloc, so its contents move to a new block
    // and the old one is abandoned. This is counted as a malloc, since it goes through the
    // replacement above.
    if (quorvane::rt::fromBootstrap (p))
    {
        auto* moved = malloc (size);
        // The pool keeps no block sizes, so the old length is unknown. The copy takes the
        // requested size, cut off at the end of the pool: for a block 500 bytes before the end, a
        // request for 800 copies 500.
        if (moved != nullptr)
            std::memcpy (moved, p, std::min (size, sizeof (quorvane::rt::bootstrap) - (size_t) ((char*) p - quorvane::rt::bootstrap)));
        return moved;
    }
    if (! quorvane::rt::allocationReady())
        return quorvane::rt::bootstrapAllocate (size);
    note (Call::realloc);
    return quorvane::rt::real.realloc (p, size);
}

extern "C" void free (void* p) noexcept
{
    // Pool blocks may be released long after start-up, when the library's free is in place, so
    // this test is needed for the life of the program.
    if (p == nullptr || quorvane::rt::fromBootstrap (p))
        return;
    note (Call::free);
    quorvane::rt::real.free (p);
}

extern "C" int posix_memalign (void** p, size_t alignment, size_t size) noexcept
{
    quorvane::rt::allocationReady();
    note (Call::posix_memalign);
    return quorvane::rt::real.posix_memalign (p, alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    quorvane::rt::allocationReady();
    note (Call::aligned_alloc);
    return quorvane::rt::real.aligned_alloc (alignment, size);
}

extern "C" void* memalign (size_t alignment, size_t size) noexcept
{
    quorvane::rt::allocationReady();
    note (Call::memalign);
    return quorvane::rt::real.memalign (alignment, size);
}

extern "C" void* valloc (size_t size) noexcept
{
    quorvane::rt::allocationReady();
    note (Call::valloc);
    return quorvane::rt::real.valloc (size);
}

// The throwing, nothrow and array forms differ only in how failure is reported: bad_alloc from the
// OrThrow helpers, null from the others. All of them count as operator_new.
void* operator new (size_t size) { return quorvane::rt::allocateOrThrow (size); }
void* operator new[] (size_t size) { return quorvane::rt::allocateOrThrow (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return quorvane::rt::allocate (size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return quorvane::rt::allocate (size); }
void* operator new (size_t size, std::align_val_t a) { return quorvane::rt::allocateAlignedOrThrow (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return quorvane::rt::allocateAlignedOrThrow (size, a); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return quorvane::rt::allocateAligned (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return quorvane::rt::allocateAligned (size, (size_t) a); }
// Size, alignment and nothrow arguments are ignored from here on, as the library's free needs only
// the pointer.
void operator delete (void* p) noexcept { quorvane::rt::deallocate (p); }
void operator delete[] (void* p) noexcept { quorvane::rt::deallocate (p); }
void operator delete (void* p, size_t) noexcept { quorvane::rt::deallocate (p); }
void operator delete[] (void* p, size_t) noexcept { quorvane::rt::deallocate (p); }
void operator delete (void* p, std::align_val_t) noexcept { quorvane::rt::deallocate (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { quorvane::rt::deallocate (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { quorvane::rt::deallocate (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { quorvane::rt::deallocate (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { quorvane::rt::deallocate (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { quorvane::rt::deallocate (p); }

// ---- locks ------------------------------------------------------------------------------------

// Forwards a call with a fixed argument list: return type, name, noexcept or nothing, symbol
// version or nullptr, parameters, argument names. Each is looked up when the program starts, so
// a counted thread never pays for the lookup; a call before that (from a library's own start-up)
// looks it up then.
#define QUORVANE_RT_FORWARD(ret, name, spec, version, params, args)                                                   \
    namespace                                                                                                         \
    {                                                                                                                 \
    ret (*next_##name) params = nullptr;                                                                              \
    const bool found_##name = (quorvane::rt::find (next_##name, #name, version), true);                               \
    }                                                                                                                 \
    extern "C" ret name params spec                                                                                   \
    {                                                                                                                 \
        note (Call::name);                                                                                            \
        if (next_##name == nullptr)                                                                                   \
            quorvane::rt::find (next_##name, #name, version);                                                         \
        return next_##name args;                                                                                      \
    }

// Each line defines next_<name>, a start-up lookup and the replacement itself. The pointer is null
// before any constructor runs, which is how an early call knows to do its own lookup. The third
// argument is left empty where the C library's header declares the function without noexcept, as
// for waits that are cancellation points: glibc cancels a thread by unwinding its stack, and a
// noexcept frame in the way would end the program.
QUORVANE_RT_FORWARD (int, pthread_mutex_lock, noexcept, nullptr, (pthread_mutex_t* m), (m))
QUORVANE_RT_FORWARD (int, pthread_mutex_trylock, noexcept, nullptr, (pthread_mutex_t* m), (m))
QUORVANE_RT_FORWARD (int, pthread_mutex_timedlock, noexcept, nullptr, (pthread_mutex_t* m, const struct timespec* t), (m, t))
QUORVANE_RT_FORWARD (int, pthread_mutex_unlock, noexcept, nullptr, (pthread_mutex_t* m), (m))
// On x86-64 the condition variables keep their 2.2.5 forms under the same names; these are
// today's. Architectures that came later (aarch64: 2.17) have only today's.
#if defined(__x86_64__)
    #define QUORVANE_RT_COND_VERSION "GLIBC_2.3.2"
#else
    #define QUORVANE_RT_COND_VERSION nullptr
#endif
QUORVANE_RT_FORWARD (int, pthread_cond_wait, , QUORVANE_RT_COND_VERSION, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
QUORVANE_RT_FORWARD (int, pthread_cond_timedwait, , QUORVANE_RT_COND_VERSION, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
QUORVANE_RT_FORWARD (int, pthread_cond_clockwait, , nullptr, (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t), (c, m, k, t))
QUORVANE_RT_FORWARD (int, pthread_cond_signal, noexcept, QUORVANE_RT_COND_VERSION, (pthread_cond_t* c), (c))
QUORVANE_RT_FORWARD (int, pthread_cond_broadcast, noexcept, QUORVANE_RT_COND_VERSION, (pthread_cond_t* c), (c))
QUORVANE_RT_FORWARD (int, pthread_rwlock_rdlock, noexcept, nullptr, (pthread_rwlock_t* l), (l))
QUORVANE_RT_FORWARD (int, pthread_rwlock_wrlock, noexcept, nullptr, (pthread_rwlock_t* l), (l))
QUORVANE_RT_FORWARD (int, pthread_rwlock_tryrdlock, noexcept, nullptr, (pthread_rwlock_t* l), (l))
QUORVANE_RT_FORWARD (int, pthread_rwlock_trywrlock, noexcept, nullptr, (pthread_rwlock_t* l), (l))
QUORVANE_RT_FORWARD (int, pthread_rwlock_unlock, noexcept, nullptr, (pthread_rwlock_t* l), (l))
QUORVANE_RT_FORWARD (int, pthread_spin_lock, noexcept, nullptr, (pthread_spinlock_t* l), (l))
QUORVANE_RT_FORWARD (int, pthread_spin_trylock, noexcept, nullptr, (pthread_spinlock_t* l), (l))
QUORVANE_RT_FORWARD (int, pthread_spin_unlock, noexcept, nullptr, (pthread_spinlock_t* l), (l))
QUORVANE_RT_FORWARD (int, sem_wait, , nullptr, (sem_t* s), (s))
QUORVANE_RT_FORWARD (int, sem_timedwait, , nullptr, (sem_t* s, const struct timespec* t), (s, t))
QUORVANE_RT_FORWARD (int, sem_clockwait, , nullptr, (sem_t* s, clockid_t k, const struct timespec* t), (s, k, t))
QUORVANE_RT_FORWARD (int, sem_trywait, noexcept, nullptr, (sem_t* s), (s))
QUORVANE_RT_FORWARD (int, sem_post, noexcept, nullptr, (sem_t* s), (s))

// ---- calls into the kernel --------------------------------------------------------------------

QUORVANE_RT_FORWARD (ssize_t, write, , nullptr, (int fd, const void* b, size_t n), (fd, b, n))
QUORVANE_RT_FORWARD (ssize_t, writev, , nullptr, (int fd, const struct iovec* v, int n), (fd, v, n))
QUORVANE_RT_FORWARD (ssize_t, read, , nullptr, (int fd, void* b, size_t n), (fd, b, n))
QUORVANE_RT_FORWARD (ssize_t, readv, , nullptr, (int fd, const struct iovec* v, int n), (fd, v, n))
QUORVANE_RT_FORWARD (int, poll, , nullptr, (struct pollfd* f, nfds_t n, int t), (f, n, t))
QUORVANE_RT_FORWARD (int, ppoll, , nullptr, (struct pollfd* f, nfds_t n, const struct timespec* t, const sigset_t* s), (f, n, t, s))
QUORVANE_RT_FORWARD (int, select, , nullptr, (int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* t), (n, r, w, e, t))
QUORVANE_RT_FORWARD (int, epoll_wait, , nullptr, (int e, struct epoll_event* v, int n, int t), (e, v, n, t))
QUORVANE_RT_FORWARD (int, nanosleep, , nullptr, (const struct timespec* t, struct timespec* r), (t, r))
QUORVANE_RT_FORWARD (int, clock_nanosleep, , nullptr, (clockid_t k, int f, const struct timespec* t, struct timespec* r), (k, f, t, r))
QUORVANE_RT_FORWARD (int, usleep, , nullptr, (useconds_t u), (u))
QUORVANE_RT_FORWARD (unsigned int, sleep, , nullptr, (unsigned int s), (s))
QUORVANE_RT_FORWARD (int, close, , nullptr, (int fd), (fd))
QUORVANE_RT_FORWARD (int, sched_yield, noexcept, nullptr, (void), ())
QUORVANE_RT_FORWARD (void*, mmap, noexcept, nullptr, (void* a, size_t n, int p, int f, int fd, off_t o), (a, n, p, f, fd, o))
QUORVANE_RT_FORWARD (int, munmap, noexcept, nullptr, (void* a, size_t n), (a, n))
QUORVANE_RT_FORWARD (ssize_t, send, , nullptr, (int fd, const void* b, size_t n, int f), (fd, b, n, f))
QUORVANE_RT_FORWARD (ssize_t, sendto, , nullptr, (int fd, const void* b, size_t n, int f, const struct sockaddr* a, socklen_t l), (fd, b, n, f, a, l))
QUORVANE_RT_FORWARD (ssize_t, sendmsg, , nullptr, (int fd, const struct msghdr* m, int f), (fd, m, f))
QUORVANE_RT_FORWARD (ssize_t, recv, , nullptr, (int fd, void* b, size_t n, int f), (fd, b, n, f))
QUORVANE_RT_FORWARD (ssize_t, recvfrom, , nullptr, (int fd, void* b, size_t n, int f, struct sockaddr* a, socklen_t* l), (fd, b, n, f, a, l))
QUORVANE_RT_FORWARD (ssize_t, recvmsg, , nullptr, (int fd, struct msghdr* m, int f), (fd, m, f))

// Variadic ones: the futex and everything else through syscall(), and open with its mode.
namespace
{
// Written out by hand because the forwarding macro needs a fixed argument list. The null start
// value and the start-up lookup work as they do there.
long (*next_syscall) (long, ...) = nullptr;
const bool found_syscall = (quorvane::rt::find (next_syscall, "syscall"), true);
} // namespace

// A system call takes at most six arguments after its number, and how many are in use depends on
// that number. All six slots are therefore passed on as longs, and the kernel looks only at those
// the call needs.
extern "C" long syscall (long number, ...) noexcept
{
    va_list list;
    va_start (list, number);
    long a[6];
    for (auto& arg : a)
        arg = va_arg (list, long);
    va_end (list);
    note (Call::syscall);
    if (next_syscall == nullptr)
        quorvane::rt::find (next_syscall, "syscall");
    return next_syscall (number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace
{
// The mode argument exists only when a file may be created, and reading it otherwise would fetch
// an argument the caller never passed. Without it, 0 is forwarded.
mode_t modeOf (int flags, va_list list)
{
    // O_TMPFILE is made of several bits and includes O_DIRECTORY, so all of them must match. A
    // plain non-zero test would also fire for an ordinary open with O_DIRECTORY, which has no
    // mode.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t) va_arg (list, int) : 0;
}
} // namespace

// The counted call is a separate argument from the function name, so the 64-bit variants add to
// the same count as the plain ones: open64 is reported as open.
#define QUORVANE_RT_OPEN(name, call, params, args)                                                                    \
    namespace                                                                                                         \
    {                                                                                                                 \
    int (*next_##name) (params, ...) = nullptr;                                                                       \
    const bool found_##name = (quorvane::rt::find (next_##name, #name), true);                                        \
    }                                                                                                                 \
    extern "C" int name (params, int flags, ...)                                                                      \
    {                                                                                                                 \
        va_list list;                                                                                                 \
        va_start (list, flags);                                                                                       \
        const auto mode = modeOf (flags, list);                                                                       \
        va_end (list);                                                                                                \
        note (Call::call);                                                                                            \
        if (next_##name == nullptr)                                                                                   \
            quorvane::rt::find (next_##name, #name);                                                                  \
        return next_##name (args, flags, mode);                                                                       \
    }
// A bare comma would split one macro argument into two. This name is replaced only after the
// arguments have been separated, so the two parameters of openat travel as one.
#define QUORVANE_RT_COMMA ,
QUORVANE_RT_OPEN (open, open, const char* path, path)
QUORVANE_RT_OPEN (open64, open, const char* path, path)
QUORVANE_RT_OPEN (openat, openat, int dirfd QUORVANE_RT_COMMA const char* path, dirfd QUORVANE_RT_COMMA path)
QUORVANE_RT_OPEN (openat64, openat, int dirfd QUORVANE_RT_COMMA const char* path, dirfd QUORVANE_RT_COMMA path)
