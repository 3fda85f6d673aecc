#pragma once

#include <string>
#include <string_view>

namespace movra {

// A file written whole or not at all: the text goes to a temporary file beside the target,
// which is synced and renamed over it, so that the target is never seen half-written. The
// temporary file goes if the program ends first, also by a second signal.
class AtomicFile
{
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file; a message when the target's directory will not take it.
    std::string Open(const std::string &target);
    // Writes the text and puts it in the target's place; a message on failure, when the
    // target is left as it was.
    std::string Commit(std::string_view text);

private:
    void Abandon();

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
};

// A file that a second signal removes before it ends the program: a half-written temporary
// file. The text must stay valid until ForgetOnAbort(); one file at a time.
void RemoveOnAbort(const char *path);
void ForgetOnAbort();
// The file given to RemoveOnAbort(), taken so that it is removed once; null for none. Safe in a
// signal handler.
const char *TakeFileToRemoveOnAbort();

} // namespace movra
