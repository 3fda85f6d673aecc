/*
 * Reads the kernel's mount table and finds the mount that a path lies on. The text is cut into
 * lines, each line into fields, and a line that parses becomes one MountedVolume in table order,
 * which the searches rely on to let a later mount win. Two searches go by name, taking the longest
 * mount root that holds the path; a third asks the kernel for the mount id first and falls back to
 * the name. The climb to the top of a filesystem uses no table and compares device numbers
 * instead.
 */
#include "core/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace movra {

namespace {

// The kernel escapes space, tab, newline and backslash in mountinfo as three octal digits.
std::string DecodeOctalEscapes(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](size_t at) { return field[at] >= '0' && field[at] <= '7'; };
        // A backslash without three octal digits after it is copied as it stands; the length test
        // comes first, so isOctal never reads past the end.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2)
            && isOctal(i + 3)) {
            // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space.
            out.push_back(static_cast<char>(
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// The fields are views into the line, valid only as long as its text. Runs of spaces give no empty
// fields.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (start < line.size()) {
        const size_t end = line.find(' ', start);
        const size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start)
            fields.push_back(line.substr(start, stop - start));
        start = stop + 1;
    }
    return fields;
}

std::optional<MountedVolume> ParseLine(std::string_view line)
{
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const std::vector<std::string_view> fields = SplitFields(line);
    // Six fields always come before the optional ones, so the search starts behind them and a
    // mount point named "-" is not taken for the separator.
    size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    if (fields.size() < 7 || separator + 2 >= fields.size())
        return std::nullopt;
    uint64_t id = 0;
    const std::string_view idField = fields[0];
    const auto parsed = std::from_chars(idField.data(), idField.data() + idField.size(), id);
    // The whole field must be a number that fits 64 bits; "12x" drops the line.
    if (parsed.ec != std::errc {} || parsed.ptr != idField.data() + idField.size())
        return std::nullopt;
    // Decoded only after the split, since a decoded space would have cut a field in two.
    return MountedVolume {DecodeOctalEscapes(fields[4]), DecodeOctalEscapes(fields[separator + 2]),
        DecodeOctalEscapes(fields[separator + 1]), DecodeOctalEscapes(fields[3]), id};
}

// Compares whole components: "/home" holds "/home" and "/home/a" but not "/homes". The root "/"
// needs its own case, as the character after it is not a slash.
bool IsWithin(std::string_view path, std::string_view root)
{
    if (root == "/")
        return !path.empty() && path.front() == '/';
    return path.substr(0, root.size()) == root
        && (path.size() == root.size() || path[root.size()] == '/');
}

std::vector<MountedVolume> ReadMountTable(bool realOnly)
{
    std::ifstream file("/proc/self/mountinfo");
    const std::string text {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<MountedVolume> mounts = ParseMountInfo(text);
    if (realOnly)
        std::erase_if(mounts, [](const MountedVolume &m) { return IsPseudoFilesystem(m.FsType); });
    return mounts;
}

} // namespace

std::vector<MountedVolume> ParseMountInfo(std::string_view text)
{
    std::vector<MountedVolume> mounts;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        if (auto mount = ParseLine(text.substr(start, stop - start)))
            mounts.push_back(std::move(*mount));
        start = stop + 1;
    }
    return mounts;
}

bool IsPseudoFilesystem(std::string_view fsType)
{
    // The array size must match the names: a spare slot would be an empty name, and an empty type
    // would then count as pseudo.
    static constexpr std::array<std::string_view, 24> pseudo {"autofs", "binfmt_misc", "bpf",
        "cgroup", "cgroup2", "configfs", "debugfs", "devpts", "devtmpfs", "efivarfs", "fusectl",
        "hugetlbfs", "mqueue", "nsfs", "pipefs", "proc", "pstore", "ramfs", "rpc_pipefs",
        "securityfs", "selinuxfs", "sockfs", "sysfs", "tracefs"};
    for (const std::string_view name : pseudo) {
        if (fsType == name)
            return true;
    }
    return false;
}

std::vector<MountedVolume> ListMountedVolumes()
{
    return ReadMountTable(true);
}

std::vector<MountedVolume> ListAllMounts()
{
    return ReadMountTable(false);
}

std::optional<MountedVolume> VolumeHolding(
    const std::string &path, const std::vector<MountedVolume> &mounts)
{
    // Given a null buffer, realpath allocates the result with malloc, hence the deleter free.
    const std::unique_ptr<char, decltype(&std::free)> canonical(
        ::realpath(path.c_str(), nullptr), &std::free);
    if (!canonical)
        return std::nullopt;
    return VolumeHoldingCanonical(canonical.get(), mounts);
}

std::optional<MountedVolume> VolumeHoldingCanonical(
    std::string_view canonicalPath, const std::vector<MountedVolume> &mounts)
{
    const MountedVolume *best = nullptr;
    for (const MountedVolume &mount : mounts) {
        // With >= rather than >, the later of two mounts on the same root replaces the earlier.
        if (IsWithin(canonicalPath, mount.Root)
            && (!best || mount.Root.size() >= best->Root.size()))
            best = &mount;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

std::optional<MountedVolume> VolumeShowing(
    const std::string &canonicalPath, const std::vector<MountedVolume> &mounts)
{
    struct statx info = {};
    // The mask is tested because a kernel that does not know mount ids can succeed without filling
    // the field in.
    if (::statx(AT_FDCWD, canonicalPath.c_str(), AT_STATX_DONT_SYNC, STATX_MNT_ID, &info) == 0
        && (info.stx_mask & STATX_MNT_ID) != 0) {
        const auto found = std::find_if(mounts.begin(), mounts.end(),
            [&](const MountedVolume &mount) { return mount.MountId == info.stx_mnt_id; });
        // The id may be absent from the list, for instance when pseudo filesystems were filtered
        // out; the name then decides.
        if (found != mounts.end())
            return *found;
    }
    return VolumeHoldingCanonical(canonicalPath, mounts);
}

std::string TopOfFilesystem(const std::string &directory)
{
    const auto parentOf = [](const std::string &path) {
        const size_t slash = path.rfind('/');
        return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    };
    struct stat info = {};
    if (::stat(directory.c_str(), &info) != 0)
        return directory;
    std::string top = directory;
    for (;;) {
        const std::string parent = parentOf(top);
        struct stat above = {};
        // The parent of "/" is "/", which ends the climb there; a parent on another device, or one
        // that cannot be examined, ends it earlier.
        if (parent == top || ::stat(parent.c_str(), &above) != 0 || above.st_dev != info.st_dev)
            return top;
        top = parent;
    }
}

} // namespace movra
