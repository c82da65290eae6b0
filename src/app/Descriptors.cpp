#include "Descriptors.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

void onAbort(int signal) {
    // Only calls that are safe in a signal handler: a descriptor refused now means none is left.
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const bool exhausted = fd < 0 && (errno == EMFILE || errno == ENFILE);
    if (fd >= 0) {
        close(fd);
    }
    if (exhausted) {
        const ssize_t written =
            write(STDERR_FILENO, kNoDescriptorsMessage, std::strlen(kNoDescriptorsMessage));
        static_cast<void>(written);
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

DescriptorGuard::DescriptorGuard() {
    std::signal(SIGABRT, onAbort);
    std::signal(SIGTRAP, onAbort);
}

DescriptorGuard::~DescriptorGuard() {
    std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGTRAP, SIG_DFL);
}

} // namespace kvaros
