#include "FileMap.h"

#if defined(__linux__)
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace kvaros::document {

#if defined(__linux__)
namespace {

// What a slot of the table of mapped files is doing. The signal handler only acts on a slot
// it can move from Leased to Copying, so a slot being set up or closed is never touched.
enum State : int { Free, Claimed, Broken, Leased, Copying, Copied, Closing };

struct Slot {
    std::atomic<int> state{Free};
    std::atomic<int> fd{-1};
    char* data = nullptr;
    std::size_t length = 0;
};

#if defined(MADV_POPULATE_READ)
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22; // Linux 5.14; older kernels refuse it
#endif

// A viewer holds a text or two at once; more than this are read as before.
constexpr std::size_t kSlots = 16;
std::array<Slot, kSlots> slots;

int leaseSignal() {
    return SIGRTMIN + 4;
}

// File systems whose leases the kernel itself keeps: on these every writer and every cut of
// the file goes through the lease first.
bool localFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // f2fs
        return true;
    default:
        return false;
    }
}

// Moves the mapped bytes into private memory at the same address and gives the lease back,
// so that the writer waiting on it goes on. Only system calls and a copy: safe in a signal.
void copyOut(Slot& slot) {
    int expected = Leased;
    if (!slot.state.compare_exchange_strong(expected, Copying)) {
        return;
    }
    void* fresh =
        ::mmap(nullptr, slot.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh != MAP_FAILED) {
        std::memcpy(fresh, slot.data, slot.length);
        // Replaces the file's pages with the copy in one step: a reader on another thread
        // sees the same bytes before and after.
        if (::mremap(fresh, slot.length, slot.length, MREMAP_MAYMOVE | MREMAP_FIXED, slot.data) ==
            MAP_FAILED) {
            ::munmap(fresh, slot.length);
        }
    }
    ::fcntl(slot.fd.load(), F_SETLEASE, F_UNLCK);
    slot.state.store(Copied);
}

void onLeaseBreak(int /*signal*/, siginfo_t* info, void* /*context*/) {
    const int saved = errno;
    const int fd = info != nullptr ? info->si_fd : -1;
    for (Slot& slot : slots) {
        const int state = slot.state.load();
        if (state == Claimed && slot.fd.load() == fd) {
            int expected = Claimed;
            slot.state.compare_exchange_strong(expected, Broken);
        } else if (state == Leased &&
                   (slot.fd.load() == fd || ::fcntl(slot.fd.load(), F_GETLEASE) != F_RDLCK)) {
            // A lease being broken reads as given up already: signals of the same kind may
            // have been merged into this one.
            copyOut(slot);
        }
    }
    errno = saved;
}

bool installHandler() {
    static const bool installed = [] {
        struct sigaction old {};
        if (::sigaction(leaseSignal(), nullptr, &old) != 0 || old.sa_handler != SIG_DFL) {
            return false; // someone else's signal
        }
        struct sigaction act {};
        act.sa_sigaction = onLeaseBreak;
        act.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&act.sa_mask);
        return ::sigaction(leaseSignal(), &act, nullptr) == 0;
    }();
    return installed;
}

Slot* claimSlot() {
    for (Slot& slot : slots) {
        int expected = Free;
        if (slot.state.compare_exchange_strong(expected, Claimed)) {
            return &slot;
        }
    }
    return nullptr;
}

std::size_t pageRounded(std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

// True when every page of the map is in memory: a page that would not come in would be a
// SIGBUS when the text is read, where a read() reports the error.
bool allResident(char* data, std::size_t length) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in(length / page);
    if (::mincore(data, length, in.data()) != 0) {
        return false;
    }
    return std::ranges::all_of(in, [](unsigned char c) { return (c & 1U) != 0; });
}

} // namespace

FileMap FileMap::map(int fd, std::size_t size) noexcept {
    FileMap result;
    if (size == 0 || !localFileSystem(fd) || !installHandler()) {
        return result;
    }
    Slot* slot = claimSlot();
    if (slot == nullptr) {
        return result;
    }
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    slot->fd.store(own);
    const auto giveUp = [&](char* data, std::size_t length) {
        if (data != nullptr) {
            ::munmap(data, length);
        }
        if (own >= 0) {
            ::fcntl(own, F_SETLEASE, F_UNLCK);
            ::close(own);
        }
        slot->fd.store(-1);
        slot->state.store(Free);
        return FileMap();
    };
    // The lease first: whatever changes the file after it is granted waits for us.
    if (own < 0 || ::fcntl(own, F_SETSIG, leaseSignal()) != 0 ||
        ::fcntl(own, F_SETLEASE, F_RDLCK) != 0) {
        return giveUp(nullptr, 0);
    }
    struct stat st {};
    if (::fstat(own, &st) != 0 || static_cast<std::size_t>(st.st_size) != size) {
        return giveUp(nullptr, 0);
    }
    const std::size_t length = pageRounded(size);
    // Brought in to be read, so that the pages stay the page cache's own, yet writable for a
    // decoder that changes the text in place (a page written is then copied). Where the system
    // cannot populate a writable map for reading, it is brought in read-only and made
    // writable after.
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, own, 0);
    if (mapped == MAP_FAILED) {
        return giveUp(nullptr, 0);
    }
    auto* data = static_cast<char*>(mapped);
    if (::madvise(data, length, kPopulateRead) != 0) {
        ::munmap(data, length);
        mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, own, 0);
        if (mapped == MAP_FAILED) {
            return giveUp(nullptr, 0);
        }
        data = static_cast<char*>(mapped);
        if (::mprotect(data, length, PROT_READ | PROT_WRITE) != 0) {
            return giveUp(data, length);
        }
    }
    if (!allResident(data, length)) {
        return giveUp(data, length);
    }
    slot->data = data;
    slot->length = length;
    int expected = Claimed;
    if (!slot->state.compare_exchange_strong(expected, Leased)) {
        return giveUp(data, length); // broken while it was being set up
    }
    result.data_ = data;
    result.slot_ = static_cast<int>(slot - slots.data());
    return result;
}

bool FileMap::copied() const {
    return slot_ >= 0 && slots[static_cast<std::size_t>(slot_)].state.load() == Copied;
}

void FileMap::release() noexcept {
    if (slot_ < 0) {
        return;
    }
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    for (;;) {
        int state = slot.state.load();
        if (state == Copying) {
            ::sched_yield(); // the handler, on another thread, finishes the copy
            continue;
        }
        if (slot.state.compare_exchange_strong(state, Closing)) {
            break;
        }
    }
    const int fd = slot.fd.load();
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::munmap(slot.data, slot.length);
    ::close(fd);
    slot.fd.store(-1);
    slot.data = nullptr;
    slot.length = 0;
    slot.state.store(Free);
    slot_ = -1;
    data_ = nullptr;
}

#else

FileMap FileMap::map(int, std::size_t) noexcept {
    return {};
}

bool FileMap::copied() const {
    return false;
}

void FileMap::release() noexcept {}

#endif

FileMap::FileMap(FileMap&& other) noexcept : data_(other.data_), slot_(other.slot_) {
    other.data_ = nullptr;
    other.slot_ = -1;
}

FileMap& FileMap::operator=(FileMap&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        slot_ = other.slot_;
        other.data_ = nullptr;
        other.slot_ = -1;
    }
    return *this;
}

FileMap::~FileMap() {
    release();
}

} // namespace kvaros::document
