#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kvaros::bench {

// What the kernel says about this process's memory, in bytes.
struct MemoryStats {
    std::uint64_t peak = 0;         // VmHWM: the most resident memory so far
    std::uint64_t privateBytes = 0; // resident and not shared with any file or process
    std::string privateSource;      // where privateBytes came from
    std::uint64_t anonHuge = 0;     // of it, in transparent huge pages
};

MemoryStats readMemoryStats();
// Starts the peak (VmHWM) afresh from what is resident now; false where the kernel refuses.
bool resetPeak();
// Threads the process has right now.
int currentThreadCount();

// Milliseconds since start.
inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values);
// The value at fraction q (0..1) of the sorted values, nearest rank.
double quantile(std::vector<double> values, double q);

// One figure per line, "name value", so that a script can pick them out with awk.
void printFigure(const char* name, double value);
void printFigure(const char* name, const std::string& value);
// The memory figures in MiB and the worker count, printed after every sub-command.
void printProcessFigures(unsigned workers);

} // namespace kvaros::bench
