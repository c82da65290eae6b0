/*
 * Reads the process's memory and thread figures from /proc, reduces lists of timings to a median
 * or quantile, and prints results as "name value" lines. The memory figures pass through one line
 * parser that reports a missing field as -1, which the reader turns into zero or into a second way
 * of measuring. Nothing is cached, so each call gives the state at that moment.
 */
#include "ProcessStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kvaros::bench {
namespace {

// The value in kB of "Key:   123 kB" lines of a /proc file, in bytes; -1 when absent.
std::int64_t procField(const char* file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The colon must follow the key directly, so that a key such as "Rss" would not match
        // "RssFile:". The size test comes first to keep the index inside the line.
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
            std::istringstream fields(line.substr(key.size() + 1));
            std::int64_t value = 0;
            if (fields >> value) {
                // The number is returned in kB as printed; the callers multiply by 1024.
                return value;
            }
        }
    }
    return -1;
}

} // namespace

MemoryStats readMemoryStats() {
    MemoryStats stats;
    const std::int64_t hwm = procField("/proc/self/status", "VmHWM");
    stats.peak = hwm < 0 ? 0 : static_cast<std::uint64_t>(hwm) * 1024;
    const std::int64_t clean = procField("/proc/self/smaps_rollup", "Private_Clean");
    const std::int64_t dirty = procField("/proc/self/smaps_rollup", "Private_Dirty");
    const std::int64_t huge = procField("/proc/self/smaps_rollup", "AnonHugePages");
    stats.anonHuge = huge < 0 ? 0 : static_cast<std::uint64_t>(huge) * 1024;
    // Both fields are needed, since private memory is their sum. If the fallback fails too,
    // privateBytes stays 0 and privateSource empty.
    if (clean >= 0 && dirty >= 0) {
        stats.privateBytes = static_cast<std::uint64_t>(clean + dirty) * 1024;
        stats.privateSource = "smaps_rollup";
        return stats;
    }
    // Without smaps_rollup: what is resident less what is backed by files.
    const std::int64_t rss = procField("/proc/self/status", "VmRSS");
    const std::int64_t file = procField("/proc/self/status", "RssFile");
    if (rss >= 0 && file >= 0) {
        // The two values come from separate reads and may disagree; a negative difference would
        // become a huge number when cast to unsigned.
        stats.privateBytes =
            static_cast<std::uint64_t>(std::max<std::int64_t>(rss - file, 0)) * 1024;
        stats.privateSource = "VmRSS-RssFile";
    }
    return stats;
}

bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // Without the flush the write would wait for the destructor, after the result is taken, and a
    // refusal would go unseen.
    out.flush();
    return static_cast<bool>(out);
}

int currentThreadCount() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("Threads:")) {
            return std::atoi(line.c_str() + 8);
        }
    }
    return 0;
}

// Taken by value, so sorting leaves the caller's order alone. An even count averages the middle
// two: 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // For ten values, q = 0.95 gives rank 10, the largest. q = 0 gives rank 0, which the clamp
    // raises to 1 before the subtraction can wrap.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void printFigure(const char* name, double value) {
    std::printf("%s %.3f\n", name, value);
}

void printFigure(const char* name, const std::string& value) {
    std::printf("%s %s\n", name, value.c_str());
}

void printProcessFigures(unsigned workers) {
    constexpr double kMiB = 1024.0 * 1024.0;
    const MemoryStats memory = readMemoryStats();
    // The count the caller worked with, while threads_now is what the kernel sees at this moment.
    printFigure("threads", static_cast<double>(workers));
    printFigure("threads_now", static_cast<double>(currentThreadCount()));
    printFigure("peak_mib", static_cast<double>(memory.peak) / kMiB);
    printFigure("private_mib", static_cast<double>(memory.privateBytes) / kMiB);
    printFigure("private_source", memory.privateSource);
    printFigure("anon_huge_mib", static_cast<double>(memory.anonHuge) / kMiB);
    std::fflush(stdout);
}

} // namespace kvaros::bench
