#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace movra {

// A file written whole or not at all: the text goes to a temporary file beside the target,
// which is synced and renamed over it, so that the target is never seen half-written. Only a
// new name or a regular file of one link is replaced, keeping its mode and owner; through a
// symbolic link, the file it names. The temporary file goes if the program ends first, also by
// a second signal; one left by a killed process is removed by the next save to the same file.
class AtomicFile
{
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Checks the target and that its directory takes a file; a message when either will not.
    std::string Open(const std::string &target);
    // Writes the text and puts it in the target's place; a message on failure, when the
    // target is left as it was.
    std::string Commit(std::string_view text);
    // The same for text in pieces, written one after another.
    std::string Commit(std::span<const std::string> pieces);

    // The same in steps, for text written at places of its own, from several threads at once:
    // Begin makes the temporary file (a message when it cannot); WriteAt writes text at an
    // offset and starts its writing out to the disk, keeping a failure for Finish; Finish syncs
    // what was written and puts it in the target's place, as Commit does.
    std::string Begin();
    void WriteAt(uint64_t offset, std::string_view text);
    std::string Finish();
    // Removes the temporary file, leaving the target as it was.
    void Abandon();

private:
    // Texts at least this long start their writing out to the disk as soon as they are written.
    static constexpr size_t WritebackBytes = 64 * 1024;

    std::string CommitPieces(std::span<const std::string_view> pieces);
    std::string CreateTemporary();

    std::string m_target;
    // The file replaced: the target, or the file its symbolic link names.
    std::string m_path;
    std::string m_directory;
    std::string m_prefix;
    std::string m_temporary;
    int m_fd = -1;
    bool m_replaces = false;
    unsigned m_mode = 0;
    unsigned m_owner = 0;
    unsigned m_group = 0;
    // The error of the first write that failed since Begin; 0 for none.
    std::atomic<int> m_failure {0};
};

// A file that a second signal removes before it ends the program: a half-written temporary
// file. The text must stay valid until ForgetOnAbort(); one file at a time.
void RemoveOnAbort(const char *path);
void ForgetOnAbort();
// The file given to RemoveOnAbort(), taken so that it is removed once; null for none. Safe in a
// signal handler.
const char *TakeFileToRemoveOnAbort();

} // namespace movra
