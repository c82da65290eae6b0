#include "Descriptors.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvaros {

namespace {

// Whether this thread's last request for a wake-up descriptor was refused for want of any. Set
// when it happens: by the time the abort that follows is handled another thread may have
// closed one, and a descriptor opened then tells nothing.
thread_local bool refusedHere = false;

long noteRefusal(long result) {
    refusedHere = result < 0 && (errno == EMFILE || errno == ENFILE);
    return result;
}

} // namespace
} // namespace kvaros

// The toolkit and the event library under it make every thread's wake-up descriptor with
// these two and abort when one is refused; defined here, they stand in for the C library's
// everywhere in the process, as the same system calls.
extern "C" int eventfd(unsigned int count, int flags) noexcept {
    return static_cast<int>(kvaros::noteRefusal(syscall(SYS_eventfd2, count, flags)));
}

// The C library's own parameter names are reserved ones.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int pipe2(int fds[2], int flags) noexcept {
    return static_cast<int>(kvaros::noteRefusal(syscall(SYS_pipe2, fds, flags)));
}

namespace kvaros {
namespace {

// Kept free beside the pool: the file being read, and the open dialog's folder watcher, helper
// thread, icon cache, the folder it lists and its window's shared memory, which the display
// hands over as a descriptor (without one left the toolkit waits for it forever).
constexpr int kReserve = 6;

int openDescriptors(int limit) {
    if (DIR* dir = opendir("/proc/self/fd")) {
        int count = 0;
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ++count;
            }
        }
        closedir(dir);
        return count - 1; // the listing's own
    }
    int count = 0;
    for (int fd = 0; fd < limit; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            ++count;
        }
    }
    return count;
}

// Where the message goes, and the file of held lines copied after it (-1: none), changed
// together so that a signal never sees the one without the other.
struct MessageTarget {
    int to;
    int held;
};
std::atomic<MessageTarget> messageTarget{MessageTarget{STDERR_FILENO, -1}};
static_assert(std::atomic<MessageTarget>::is_always_lock_free, "read in a signal handler");

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void onAbort(int signal) {
    // Only calls that are safe in a signal handler. The toolkit aborts in the thread that was
    // refused, so that thread's own record says it; a descriptor refused now means the same
    // where the refusal came through some other call.
    bool exhausted = refusedHere;
    if (!exhausted) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        exhausted = fd < 0 && (errno == EMFILE || errno == ENFILE);
        if (fd >= 0) {
            close(fd);
        }
    }
    if (exhausted) {
        const MessageTarget target = messageTarget.load();
        writeAll(target.to, kNoDescriptorsMessage, std::strlen(kNoDescriptorsMessage));
        char buffer[1024];
        off_t at = 0;
        ssize_t got = 0;
        while (target.held >= 0 && (got = pread(target.held, buffer, sizeof buffer, at)) > 0) {
            writeAll(target.to, buffer, static_cast<std::size_t>(got));
            at += got;
        }
        _exit(1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

const char* const kNoDescriptorsMessage =
    "kvaros: недостаточно дескрипторов файлов, программа не может работать.\n"
    "Увеличьте их предел (ulimit -n) и запустите программу снова.\n";

int freeDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1 << 20;
    }
    const int soft = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    return soft - openDescriptors(soft);
}

bool tooFewDescriptors() {
    return freeDescriptors() - kReserve < 1;
}

bool fitToolkitThreads() {
    const int room = freeDescriptors() - kReserve;
    if (room < 1) {
        return false;
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::min(pool->maxThreadCount(), room));
    return true;
}

void sendMessageTo(int to, int held) {
    messageTarget.store(MessageTarget{to, held});
}

DescriptorGuard::DescriptorGuard() {
    std::signal(SIGABRT, onAbort);
    std::signal(SIGTRAP, onAbort);
}

DescriptorGuard::~DescriptorGuard() {
    std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGTRAP, SIG_DFL);
}

} // namespace kvaros
