/*
 * Builds directory trees for tests with plain system calls and turns a failed call into an
 * exception that carries the errno text. The constructor makes a unique root, the other methods
 * resolve their relative names against it through Path, and the destructor hands it to RemoveTree.
 * The methods that make an entry create its parents first, while Chmod and the existing side of
 * HardLink need what they name to be there already.
 */
#include "tests/support/temptree.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

extern char **environ;

namespace movra::testing {

namespace {

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void Check(bool ok, const std::string &what)
{
    if (!ok)
        Fail(what);
}

} // namespace

TempTree::TempTree()
{
    // mkdtemp overwrites the six X in place, so the pattern is a writable string that holds the
    // real name afterwards.
    std::string pattern = std::filesystem::temp_directory_path() / "movra-test-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp " + pattern);
    root_ = pattern;
}

TempTree::~TempTree()
{
    RemoveTree(root_);
}

std::string TempTree::Path(std::string_view relative) const
{
    // An empty name gives the root itself, without a trailing slash.
    return relative.empty() ? root_ : root_ + "/" + std::string(relative);
}

void TempTree::Dir(std::string_view relative, unsigned mode)
{
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    // EEXIST is accepted, so a directory made earlier, for instance as the parent of a file, can
    // still be given its mode here.
    Check(::mkdir(path.c_str(), mode) == 0 || errno == EEXIST, "mkdir " + path.string());
    // mkdir masks the mode with the umask and chmod does not: under umask 022, 0777 would
    // otherwise end as 0755.
    Check(::chmod(path.c_str(), mode) == 0, "chmod " + path.string());
}

void TempTree::File(std::string_view relative, int64_t size)
{
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "create " + path.string());
    // Its blocks are taken before the data is written: a block count made up as the data is
    // written out to the disk may read a block short for a moment on ext4, which would make two
    // scans of the same tree differ. Where the filesystem cannot, the writes take them.
    if (size > 0)
        ::posix_fallocate(fd, 0, size);
    const std::vector<char> block(64 * 1024, 'm');
    // write may take fewer bytes than asked, so left drops by what was written. With full writes,
    // 150000 bytes go out as 65536, 65536 and 18928; size 0 leaves an empty file.
    for (int64_t left = size; left > 0;) {
        const ssize_t wrote =
            ::write(fd, block.data(), static_cast<size_t>(std::min<int64_t>(left, block.size())));
        Check(wrote > 0, "write " + path.string());
        left -= wrote;
    }
    ::close(fd);
}

void TempTree::Sparse(std::string_view relative, int64_t size)
{
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0 && ::ftruncate(fd, size) == 0, "truncate " + path.string());
    ::close(fd);
}

void TempTree::Symlink(std::string_view target, std::string_view relative)
{
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    // The target is stored as given, not resolved against the root, so it may also name nothing.
    Check(::symlink(std::string(target).c_str(), path.c_str()) == 0, "symlink " + path.string());
}

void TempTree::HardLink(std::string_view existing, std::string_view relative)
{
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    Check(::link(Path(existing).c_str(), path.c_str()) == 0, "link " + path.string());
}

void TempTree::Fifo(std::string_view relative)
{
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    Check(::mkfifo(path.c_str(), 0644) == 0, "mkfifo " + path.string());
}

void TempTree::Socket(std::string_view relative)
{
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The strict comparison keeps a byte for the terminating null that strcpy adds.
    Check(path.native().size() < sizeof address.sun_path, "socket path too long " + path.string());
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind makes the entry in the filesystem, which stays after the descriptor is closed.
    Check(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0,
        "bind " + path.string());
    ::close(fd);
}

void TempTree::Chain(
    std::string_view relative, std::string_view name, int depth, int fileEvery, int64_t fileSize)
{
    Dir(relative);
    int fd = ::open(Path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Check(fd >= 0, "open " + Path(relative));
    const std::string component(name);
    const std::vector<char> data(static_cast<size_t>(fileSize), 'c');
    // Each level is made and opened relative to its parent's descriptor, so no call sees the whole
    // path. The parent is closed once the child is open, which keeps the number of descriptors
    // constant at any depth.
    for (int level = 1; level <= depth; ++level) {
        Check(::mkdirat(fd, component.c_str(), 0755) == 0,
            "mkdirat at level " + std::to_string(level));
        const int child = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Check(child >= 0, "openat at level " + std::to_string(level));
        ::close(fd);
        fd = child;
        // Levels count from 1, so depth 10 with fileEvery 4 puts files in levels 4 and 8. Testing
        // fileEvery first avoids a modulo by zero.
        if (fileEvery > 0 && level % fileEvery == 0) {
            const int file = ::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            Check(file >= 0
                    && ::write(file, data.data(), data.size()) == static_cast<ssize_t>(data.size()),
                "file at level " + std::to_string(level));
            ::close(file);
        }
    }
    ::close(fd);
}

void TempTree::Chmod(std::string_view relative, unsigned mode)
{
    Check(::chmod(Path(relative).c_str(), mode) == 0, "chmod " + Path(relative));
}

void RemoveTree(const std::string &path)
{
    // rm walks trees deeper than any path or descriptor limit; no shell sees the name.
    const char *argv[] = {"rm", "-rf", "--", path.c_str(), nullptr};
    pid_t pid = 0;
    // The wait makes the removal finish before this returns. Neither a failed start nor rm's
    // status is reported.
    if (::posix_spawnp(&pid, "rm", nullptr, nullptr, const_cast<char **>(argv), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

} // namespace movra::testing
