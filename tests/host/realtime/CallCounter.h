#pragma once

// Counts, on one thread, the C library calls a real-time thread must not make: allocation,
// locking and waiting, and calls that enter the kernel. The executable that links CallCounter.cpp
// replaces those functions for the whole process (each forwards to the C library's own); only
// calls made on a thread between startCounting() and stopCounting() are counted, so the test
// host counts exactly what a plug-in's process function does.

#include <array>
#include <cstdint>
#include <string>

namespace quorvane::rt
{
enum class Kind
{
    allocation, ///< the heap: malloc and friends, operator new and delete
    lock,       ///< mutexes, condition variables, read-write and spin locks, semaphores
    systemCall  ///< I/O, sleeps, futex through syscall(), yields, mappings
};

#define QUORVANE_RT_CALLS(X)                                                                                          \
    X (malloc, allocation) X (calloc, allocation) X (realloc, allocation) X (free, allocation)                        \
    X (posix_memalign, allocation) X (aligned_alloc, allocation) X (memalign, allocation) X (valloc, allocation)      \
    X (operator_new, allocation) X (operator_delete, allocation)                                                      \
    X (pthread_mutex_lock, lock) X (pthread_mutex_trylock, lock) X (pthread_mutex_timedlock, lock)                    \
    X (pthread_mutex_unlock, lock) X (pthread_cond_wait, lock) X (pthread_cond_timedwait, lock)                       \
    X (pthread_cond_clockwait, lock) X (pthread_cond_signal, lock) X (pthread_cond_broadcast, lock)                   \
    X (pthread_rwlock_rdlock, lock) X (pthread_rwlock_wrlock, lock) X (pthread_rwlock_tryrdlock, lock)                \
    X (pthread_rwlock_trywrlock, lock) X (pthread_rwlock_unlock, lock) X (pthread_spin_lock, lock)                    \
    X (pthread_spin_trylock, lock) X (pthread_spin_unlock, lock) X (sem_wait, lock) X (sem_timedwait, lock)           \
    X (sem_clockwait, lock) X (sem_trywait, lock) X (sem_post, lock)                                                  \
    X (write, systemCall) X (writev, systemCall) X (read, systemCall) X (readv, systemCall) X (poll, systemCall)      \
    X (ppoll, systemCall) X (select, systemCall) X (epoll_wait, systemCall) X (syscall, systemCall)                   \
    X (nanosleep, systemCall) X (clock_nanosleep, systemCall) X (usleep, systemCall) X (sleep, systemCall)            \
    X (open, systemCall) X (openat, systemCall) X (close, systemCall) X (sched_yield, systemCall)                      \
    X (mmap, systemCall) X (munmap, systemCall) X (send, systemCall) X (sendto, systemCall) X (sendmsg, systemCall)   \
    X (recv, systemCall) X (recvfrom, systemCall) X (recvmsg, systemCall)

enum class Call
{
#define QUORVANE_RT_ENUM(name, kind) name,
    QUORVANE_RT_CALLS (QUORVANE_RT_ENUM)
#undef QUORVANE_RT_ENUM
    count
};

inline constexpr auto numCalls = (size_t) Call::count;

const char* nameOf (Call) noexcept;
Kind kindOf (Call) noexcept;

using Counts = std::array<uint64_t, numCalls>;

/** Counts what this thread calls from now on (no other thread's). Not reentrant. */
void startCounting() noexcept;

/** Stops counting on this thread and returns what it called since startCounting(). */
Counts stopCounting() noexcept;

uint64_t total (const Counts&, Kind) noexcept;

/** "name n, name n" for the calls of one kind that were made, or "none". */
std::string describe (const Counts&, Kind);

/** With QUORVANE_RT_TRACE set in the environment, every counted call keeps its stack; this
    prints each distinct stack once with its count, symbolised by addr2line, and forgets them. */
void printTraces();
} // namespace quorvane::rt
