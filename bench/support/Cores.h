#pragma once

// Which cores a benchmark's processes run on, so that a server and its load stay apart.

#include <sched.h>
#include <sys/types.h>

#include <vector>

namespace bench {

// The cores of this process, in order.
inline std::vector<int> ownCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &set)) {
            cores.push_back(core);
        }
    }
    return cores;
}

// Holds a process (0: this one) to the cores.
inline void pin(pid_t pid, const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int core : cores) {
        CPU_SET(core, &set);
    }
    sched_setaffinity(pid, sizeof set, &set);
}

}  // namespace bench
