#include <Application.h>
#include <Descriptors.h>

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvaros {
namespace {

// Opens /dev/null under a limit just above the descriptors open until none is left; returns
// the ones it opened.
std::vector<int> useUpDescriptors() {
    int highest = 2;
    for (int fd = 3; fd < 4096; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) {
            highest = fd;
        }
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(highest) + 4;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> opened;
    for (int fd = 0; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        opened.push_back(fd);
    }
    return opened;
}

struct Ending {
    bool exited = false;
    int code = 0; // the exit status, or the signal
    std::string stderrText;
};

// Runs body in a child of a fork, its standard error a pipe, the program's guard against an
// abort for want of descriptors in place; body ends with a signal.
Ending runChild(const std::function<void()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30); // a hang fails the test instead of stalling it
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        const DescriptorGuard guard;
        body();
        ::_exit(10); // the body did not end the child
    }
    ::close(pipeFds[1]);
    Ending ending;
    char buffer[1024];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        ending.stderrText.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ending.exited = WIFEXITED(status);
    ending.code = ending.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return ending;
}

// The toolkit aborts (or its event library traps) in the thread whose wake-up descriptor was
// refused; another thread may close one of its own before the signal is handled. The program
// must still end with its message and status 1, and pass on a signal that is no such abort.
TEST(DescriptorsTest, AnAbortAfterARefusalEndsWithTheMessage) {
    struct Case {
        const char* name;
        std::function<void()> body;
        bool endsWithMessage;
    };
    const Case cases[] = {
        {"wake-up refused, one closed before the trap",
         [] {
             std::vector<int> opened = useUpDescriptors();
             if (::eventfd(0, EFD_CLOEXEC) >= 0) {
                 ::_exit(11);
             }
             ::close(opened.back());
             std::raise(SIGTRAP);
         },
         true},
        {"a library's pipe refused, one closed before the abort",
         [] {
             std::vector<int> opened = useUpDescriptors();
             QProcess process;
             process.start(QStringLiteral("true"), {});
             if (process.error() != QProcess::FailedToStart) {
                 ::_exit(12);
             }
             ::close(opened.back());
             std::raise(SIGABRT);
         },
         true},
        {"none left at the abort",
         [] {
             useUpDescriptors();
             std::raise(SIGABRT);
         },
         true},
        {"refused, then one made, then a trap",
         [] {
             std::vector<int> opened = useUpDescriptors();
             ::eventfd(0, EFD_CLOEXEC);
             ::close(opened.back());
             ::close(opened.front());
             if (::eventfd(0, EFD_CLOEXEC) < 0) {
                 ::_exit(13);
             }
             std::raise(SIGTRAP);
         },
         false},
        {"descriptors to spare at the abort", [] { std::raise(SIGABRT); }, false},
    };
    for (const Case& c : cases) {
        const Ending ending = runChild(c.body);
        if (c.endsWithMessage) {
            EXPECT_TRUE(ending.exited && ending.code == 1)
                << c.name << ": " << (ending.exited ? "status " : "signal ") << ending.code;
            // After the toolkit's own warnings, if any.
            const std::string message = kNoDescriptorsMessage;
            EXPECT_TRUE(ending.stderrText.ends_with(message))
                << c.name << ": " << ending.stderrText;
        } else {
            EXPECT_FALSE(ending.exited) << c.name << ": status " << ending.code;
            EXPECT_EQ(ending.stderrText, "") << c.name;
        }
    }
}

// While the application object is made, standard error goes to a file; the message of an
// abort then must still reach the real one, the toolkit's lines held meanwhile after it.
TEST(DescriptorsTest, AnAbortWhileStderrIsHeldReachesTheRealOne) {
    const Ending ending = runChild([] {
        const DisplayGuard display;
        const char line[] = "held line\n";
        if (::write(2, line, std::strlen(line)) < 0) {
            ::_exit(11);
        }
        useUpDescriptors();
        std::raise(SIGABRT);
    });
    EXPECT_TRUE(ending.exited && ending.code == 1)
        << (ending.exited ? "status " : "signal ") << ending.code;
    EXPECT_EQ(ending.stderrText, std::string(kNoDescriptorsMessage) + "held line\n");
}

} // namespace
} // namespace kvaros
