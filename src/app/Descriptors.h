#pragma once

namespace kvaros {

// File descriptors, which the toolkit spends one of for every thread it starts (each gets an
// event loop's wake-up descriptor, its painting pool included), and which it cannot do without:
// it aborts when one is refused.

// The descriptors this process may still open: the limit less those open now.
int freeDescriptors();

// True when fewer are left than the program needs beside one thread of the toolkit's pool.
bool tooFewDescriptors();

// Keeps the toolkit's thread pool within the descriptors left, enough of them kept for the
// files, the dialogs and the toolkit's own needs. False when not even one pool thread fits.
bool fitToolkitThreads();

// What the user reads when descriptors run out.
extern const char* const kNoDescriptorsMessage;

// Where the message of an abort while no descriptor is left goes: to, followed by what the
// file held holds (-1 for none). Standard error until told otherwise; while the toolkit's own
// lines are held back in a file, the standard error that was.
void sendMessageTo(int to, int held);

// While it lives, an abort while no descriptor is left (the toolkit's, when it cannot start a
// thread) ends the program with that message and exit status 1 instead.
class DescriptorGuard {
public:
    DescriptorGuard();
    ~DescriptorGuard();
    DescriptorGuard(const DescriptorGuard&) = delete;
    DescriptorGuard& operator=(const DescriptorGuard&) = delete;
};

} // namespace kvaros
