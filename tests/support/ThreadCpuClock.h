#pragma once

#include <ctime>

/** The calling thread's own CPU time in seconds, for programs that measure what a thread (a
    host's message or audio thread) costs whatever else the machine runs. */
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
