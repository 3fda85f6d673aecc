#include "runscanner.h"

#include "syscallfilter.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char **environ;

namespace movra::testing {

namespace {

std::vector<std::string> CommandLine(const std::vector<std::string> &arguments, bool asNobody)
{
    std::vector<std::string> command;
    if (asNobody && ::getuid() == 0)
        command = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    command.push_back(MOVRA_SCAN_BINARY);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<char *> Argv(std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (std::string &word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

std::string ReadAll(std::FILE *file)
{
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Whether the process still has its handler for the signal; SA_RESETHAND drops it as the
// handler is entered.
bool Catches(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

void SendDescriptor(int socket, int fd)
{
    char data = 0;
    iovec io {&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    ::sendmsg(socket, &message, 0);
}

int ReceiveDescriptor(int socket)
{
    char data = 0;
    iovec io {&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(socket, &message, 0) <= 0)
        return -1;
    const cmsghdr *header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS)
        return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// In the child: every getdents64 waits for the parent's word from now on.
int HoldDirectoryReads()
{
    return FilterSystemCall(
        SYS_getdents64, SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER);
}

} // namespace

ScanRun RunScanner(const std::vector<std::string> &arguments, const RunSettings &settings)
{
    std::vector<std::string> command = CommandLine(arguments, settings.AsNobody);
    std::vector<char *> argv = Argv(command);
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (settings.Output.empty())
        posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, settings.Output.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!settings.Directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, settings.Directory.c_str());
    pid_t pid = 0;
    ScanRun run;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.ExitCode = ExitCodeOf(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.Out = ReadAll(out);
    run.Err = ReadAll(err);
    return run;
}

std::optional<ScanRun> RunScannerInterrupted(const std::vector<std::string> &arguments, int signal)
{
    std::vector<std::string> command = CommandLine(arguments, false);
    std::vector<char *> argv = Argv(command);
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return std::nullopt;
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fileno(out), STDOUT_FILENO);
        ::dup2(fileno(err), STDERR_FILENO);
        const int listener = HoldDirectoryReads();
        if (listener < 0)
            ::_exit(127);
        SendDescriptor(channel[1], listener);
        ::close(listener);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    const int listener = ReceiveDescriptor(channel[0]);
    ::close(channel[0]);
    if (listener < 0) {
        ::waitpid(pid, nullptr, 0);
        std::fclose(out);
        std::fclose(err);
        return std::nullopt;
    }

    seccomp_notif_sizes sizes {};
    ::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes);
    std::vector<char> requestBuffer(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<char> responseBuffer(
        std::max<size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    auto *request = reinterpret_cast<seccomp_notif *>(requestBuffer.data());
    auto *response = reinterpret_cast<seccomp_notif_resp *>(responseBuffer.data());
    bool interrupted = false;
    for (;;) {
        pollfd watch {listener, POLLIN, 0};
        if (::poll(&watch, 1, -1) < 0 || (watch.revents & (POLLHUP | POLLERR)))
            break;
        std::memset(request, 0, requestBuffer.size());
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0)
            continue;
        if (!interrupted) {
            interrupted = true;
            ::kill(pid, signal);
            // Let the reads go on only once the handler has the signal, so that the walk meets
            // the cancel flag at its first entry whatever thread takes the signal.
            for (int tries = 0; tries < 10000 && Catches(pid, signal); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::memset(response, 0, responseBuffer.size());
        response->id = request->id;
        response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response);
    }
    ::close(listener);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ScanRun run;
    run.ExitCode = ExitCodeOf(status);
    run.Out = ReadAll(out);
    run.Err = ReadAll(err);
    return run;
}

bool UnreadableForNobody(const std::string &directory)
{
    std::vector<std::string> command;
    if (::getuid() == 0)
        command = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    command.insert(command.end(), {"ls", "--", directory});
    std::vector<char *> argv = Argv(command);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    const bool started =
        ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    ::waitpid(pid, &status, 0);
    // ls fails with 2 on a directory it cannot open; 126/127 mean setpriv itself failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 2;
}

} // namespace movra::testing
