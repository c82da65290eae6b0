#pragma once

#include <string>

namespace kvaros::bench {

struct BenchOptions {
    unsigned threads = 0; // 0: one per core, as the viewer runs
    int repeat = 3;       // timed runs of each re-wrap and search; the median is printed
    int draws = 200;      // DrawPage calls per angle
    int notches = 30;     // wheel notches per angle
};

// Each sub-command does one job on one file, prints "name value" lines and returns the exit
// code. They expect a QGuiApplication (a QApplication for draw) on the offscreen platform.
int runLoad(const std::string& file, const BenchOptions& options);
int runRewrap(const std::string& file, const BenchOptions& options);
int runSearch(const std::string& file, const std::string& utf8Term, const BenchOptions& options);
int runDetect(const std::string& file, const BenchOptions& options);
int runDraw(const std::string& file, const BenchOptions& options);

} // namespace kvaros::bench
