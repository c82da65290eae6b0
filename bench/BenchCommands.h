#pragma once

#include <chrono>
#include <string>

namespace kvaros::bench {

struct BenchOptions {
    unsigned threads = 0; // 0: one per core, as the viewer runs
    int repeat = 3;       // timed runs of each re-wrap and search; the median is printed
    int draws = 200;      // DrawPage calls per angle
    int notches = 30;     // wheel notches per angle
    int rewraps = 8;      // re-wraps of the memory command
    int pageWidth = 1920; // draw: the page's size in logical pixels
    int pageHeight = 1080;
    double scale = 1.0;      // draw: the device pixel ratio
    bool serialLoad = false; // load: read the whole file first, then wrap it
    unsigned pieceKib = 0;   // load: the size of the pieces read and wrapped; 0: the viewer's
    int slowMs = 0;          // open: each piece of the file takes this much longer to read
    int points = 1;          // extents: the font size
    int chars = 0;           // extents: the characters of the page united; 0: all
    int outside = 1 << 22;   // extents: calls at offsets below the page, and as many above
    int opens = 500;         // reopen: the opens of the file, through "Кодировка"
};

// Each sub-command does one job on one file, prints "name value" lines and returns the exit
// code. They expect a QGuiApplication (a QApplication for draw) on the offscreen platform.
int runLoad(const std::string& file, const BenchOptions& options);
int runRewrap(const std::string& file, const BenchOptions& options);
// Memory across many re-wraps: private memory after each, and the peak while they run.
int runRewrapMemory(const std::string& file, const BenchOptions& options);
int runSearch(const std::string& file, const std::string& utf8Term, const BenchOptions& options);
int runDetect(const std::string& file, const BenchOptions& options);
// Times from `started` (the tool's start) to the counted title.
int runOpen(const std::string& file, const BenchOptions& options,
            std::chrono::steady_clock::time_point started);
// The same file opened again many times: private memory after them less after the first 50.
int runReopen(const std::string& file, const BenchOptions& options);
int runDraw(const std::string& file, const BenchOptions& options);
// Pages drawn and turns with the panels shown beside the same without them.
int runPanels(const std::string& file, const BenchOptions& options);
// Pages through 20,000 different characters at 8 and 72 points, turned left, and back.
int runAtlas(const BenchOptions& options);
// The boxes of a page's characters as the accessibility bridge asks for them.
int runExtents(const std::string& file, const BenchOptions& options);

} // namespace kvaros::bench
