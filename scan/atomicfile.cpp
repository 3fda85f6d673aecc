#include "scan/atomicfile.h"

#include "core/textescape.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace movra {

namespace {

// Read by a signal handler, which can reach nothing but lock-free atomics.
std::atomic<const char *> abandoned {nullptr};
static_assert(std::atomic<const char *>::is_always_lock_free, "a signal handler takes it");

} // namespace

void RemoveOnAbort(const char *path)
{
    abandoned.store(path);
}

void ForgetOnAbort()
{
    abandoned.store(nullptr);
}

const char *TakeFileToRemoveOnAbort()
{
    return abandoned.exchange(nullptr);
}

AtomicFile::~AtomicFile()
{
    Abandon();
}

void AtomicFile::Abandon()
{
    if (m_fd >= 0) {
        ForgetOnAbort();
        ::close(m_fd);
        ::unlink(m_temporary.c_str());
        m_fd = -1;
    }
}

std::string AtomicFile::Open(const std::string &target)
{
    m_target = target;
    struct stat info = {};
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return "cannot save to " + Quoted(target) + ": it is a directory";
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    m_temporary = directory + "." + base + ".XXXXXX";
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
        return "cannot save to " + Quoted(target) + ": " + std::strerror(errno);
    RemoveOnAbort(m_temporary.c_str());
    // Made as any new file of the user's: mkstemp makes it private.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
    return {};
}

std::string AtomicFile::Commit(std::string_view text)
{
    const auto fail = [&](int error) {
        Abandon();
        return "cannot save to " + Quoted(m_target) + ": " + std::strerror(error)
            + " (the file was left as it was)";
    };
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(m_fd) != 0)
        return fail(errno);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail(errno);
    ForgetOnAbort();
    ::close(m_fd);
    m_fd = -1;
    return {};
}

} // namespace movra
