#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace movra::testing {

// A directory tree of the test's making under the system's temporary directory, removed with
// everything in it (however deep) when the object goes. Every call throws on failure, which
// fails the test that made it.
class TempTree
{
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    const std::string &Root() const { return root_; }
    std::string Path(std::string_view relative) const;

    // Each creates the missing parent directories first.
    void Dir(std::string_view relative, unsigned mode = 0755);
    // A file of the given size filled with data, so that its blocks are really allocated.
    void File(std::string_view relative, int64_t size);
    // A file of the given size without data.
    void Sparse(std::string_view relative, int64_t size);
    void Symlink(std::string_view target, std::string_view relative);
    void HardLink(std::string_view existing, std::string_view relative);
    void Fifo(std::string_view relative);
    void Socket(std::string_view relative);
    // A chain of depth directories named name below relative, each holding a file of fileSize
    // bytes every fileEvery levels (none for 0); works below the path length limit.
    void Chain(std::string_view relative, std::string_view name, int depth, int fileEvery,
        int64_t fileSize);
    void Chmod(std::string_view relative, unsigned mode);

private:
    std::string root_;
};

// Removes a tree of any depth; permissions are the caller's business.
void RemoveTree(const std::string &path);

} // namespace movra::testing
