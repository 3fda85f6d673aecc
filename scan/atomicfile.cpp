#include "scan/atomicfile.h"

#include "core/textescape.h"
#include "core/translate.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

namespace {

// The start of the names of the temporary files of saves to the file base in a directory:
// short enough that a pid still fits in a name of 255 bytes, and told apart from those of
// another file by a hash of the whole name.
std::string TemporaryPrefix(std::string_view base)
{
    uint32_t hash = 2166136261u;
    for (const char c : base)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    size_t cut = std::min<size_t>(base.size(), 200);
    // Not inside a UTF-8 sequence.
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
        --cut;
    char code[16];
    std::snprintf(code, sizeof code, "%08x", hash);
    return std::string(1, '.')
        .append(base.substr(0, cut))
        .append(".movra-")
        .append(code)
        .append("-");
}

// Removes the temporary files that saves to the same file left behind when they were killed:
// those whose process is gone.
void RemoveStaleTemporaries(const std::string &directory, const std::string &prefix)
{
    DIR *dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix))
            continue;
        const std::string_view digits = name.substr(prefix.size());
        long pid = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (error != std::errc {} || end != digits.data() + digits.size() || pid <= 0)
            continue;
        if (pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

std::string AtomicFile::Open(const std::string &target)
{
    m_target = target;
    m_path = target;
    m_replaces = false;
    const std::string name = Quoted(target);
    struct stat info = {};
    if (::lstat(target.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // The link stays; the file it names is replaced.
            char *resolved = ::realpath(target.c_str(), nullptr);
            if (!resolved)
                return errno == ENOENT
                    ? Fill(Tr("cannot save to %1: it is a symbolic link to a file that does not "
                              "exist"),
                        {name})
                    : Fill(Tr("cannot save to %1: it is a symbolic link to a file that %2"),
                        {name, std::strerror(errno)});
            m_path = resolved;
            std::free(resolved);
            if (::stat(m_path.c_str(), &info) != 0)
                return Fill(Tr("cannot save to %1: %2"), {name, std::strerror(errno)});
        }
        if (S_ISDIR(info.st_mode))
            return Fill(Tr("cannot save to %1: it is a directory"), {name});
        if (!S_ISREG(info.st_mode))
            return Fill(Tr("cannot save to %1: it is not a regular file (a device, FIFO or "
                           "socket); name a new file"),
                {name});
        if (info.st_nlink > 1)
            return Fill(Tr("cannot save to %1: it has %2 hard links, which a save would split; "
                           "name a new file"),
                {name, std::to_string(info.st_nlink)});
        m_replaces = true;
        m_mode = info.st_mode & 07777;
        m_owner = info.st_uid;
        m_group = info.st_gid;
    } else if (errno != ENOENT) {
        return Fill(Tr("cannot save to %1: %2"), {name, std::strerror(errno)});
    }
    const size_t slash = m_path.rfind('/');
    m_directory = slash == std::string::npos ? "" : m_path.substr(0, slash + 1);
    m_prefix = TemporaryPrefix(slash == std::string::npos ? m_path : m_path.substr(slash + 1));
    RemoveStaleTemporaries(m_directory, m_prefix);
    // Tried now, so that a directory that will not take the file is told before the scan; the
    // file is made again only to be written, so that a scan of a tree that holds it does not
    // count it.
    if (const std::string error = CreateTemporary(); !error.empty())
        return error;
    Abandon();
    return {};
}

std::string AtomicFile::CreateTemporary()
{
    m_temporary = m_directory + m_prefix + std::to_string(::getpid());
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_fd < 0 && errno == EEXIST) {
        // Left by an earlier process of the same number.
        ::unlink(m_temporary.c_str());
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (m_fd < 0)
        return Fill(Tr("cannot save to %1: %2"), {Quoted(m_target), std::strerror(errno)});
    RemoveOnAbort(m_temporary.c_str());
    if (!m_replaces) {
        // Made as any new file of the user's.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
        return {};
    }
    // The old file's owner and mode, so that a private scan stays private.
    if ((m_owner != ::geteuid() || m_group != ::getegid())
        && ::fchown(m_fd, m_owner, m_group) != 0) {
        const int error = errno;
        Abandon();
        return Fill(Tr("cannot save to %1: its owner cannot be kept (%2; the file was left as it "
                       "was)"),
            {Quoted(m_target), std::strerror(error)});
    }
    ::fchmod(m_fd, m_mode);
    return {};
}

std::string AtomicFile::Commit(std::string_view text)
{
    const std::string_view one[] {text};
    return CommitPieces(one);
}

std::string AtomicFile::Commit(std::span<const std::string> pieces)
{
    std::vector<std::string_view> views(pieces.begin(), pieces.end());
    return CommitPieces(views);
}

std::string AtomicFile::CommitPieces(std::span<const std::string_view> pieces)
{
    if (const std::string error = Begin(); !error.empty())
        return error;
    uint64_t offset = 0;
    for (const std::string_view text : pieces) {
        WriteAt(offset, text);
        offset += text.size();
    }
    return Finish();
}

std::string AtomicFile::Begin()
{
    m_failure.store(0);
    if (m_fd >= 0)
        return {};
    return CreateTemporary();
}

void AtomicFile::WriteAt(uint64_t offset, std::string_view text)
{
    if (m_fd < 0)
        return;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(
            m_fd, text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            int none = 0;
            m_failure.compare_exchange_strong(none, n < 0 ? errno : EIO);
            return;
        }
        done += static_cast<size_t>(n);
    }
    // Begun now rather than at the sync, so that the sync waits for less; a failure of it shows
    // again in the sync.
    if (text.size() >= WritebackBytes)
        ::sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(text.size()),
            SYNC_FILE_RANGE_WRITE);
}

std::string AtomicFile::Finish()
{
    const auto fail = [&](int error) {
        Abandon();
        return Fill(Tr("cannot save to %1: %2 (the file was left as it was)"),
            {Quoted(m_target), std::strerror(error)});
    };
    if (m_fd < 0)
        return fail(EBADF);
    if (const int error = m_failure.load(); error != 0)
        return fail(error);
    if (::fsync(m_fd) != 0)
        return fail(errno);
    // What was put in the target's place while the scan ran is not replaced either.
    struct stat info = {};
    if (::lstat(m_path.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_nlink > 1)) {
        Abandon();
        return Fill(Tr("cannot save to %1: it became something other than a file of one link "
                       "during the scan (it was left as it was)"),
            {Quoted(m_target)});
    }
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        return fail(errno);
    ForgetOnAbort();
    ::close(m_fd);
    m_fd = -1;
    return {};
}

} // namespace movra
