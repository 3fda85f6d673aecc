/*
 * Keeps a list of paths that cannot be copied, each with a reason and flags for FAT and exFAT. The
 * paths lie end to end in large strings; an item holds its path's position and length and two
 * integer keys made from sixteen of its bytes. Append takes over another list's strings and shifts
 * the positions, and Sort reorders the items while the text stays put. Keys made during Add serve
 * Sort only if KeysFrom set their offset while the list held no items and nothing added since has
 * cleared it.
 */
#include "core/uncopyable.h"

#include "core/translate.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace movra {

std::string_view CopyBlockText(CopyBlock block)
{
    // Device leaves the switch, so a value outside the enumeration also gets a text.
    switch (block) {
    case CopyBlock::FileTooLarge:
        return N_("file of 4 GiB or more");
    case CopyBlock::ForbiddenCharacter:
        return N_("character the format forbids");
    case CopyBlock::DotsAndSpacesOnly:
        return N_("name of dots and spaces alone");
    case CopyBlock::DeviceName:
        return N_("DOS device name");
    case CopyBlock::FolderTooLarge:
        return N_("folder of more than 65,536 entries");
    case CopyBlock::NameTooLong:
        return N_("name longer than 255 UTF-16 units");
    case CopyBlock::NotUtf8:
        return N_("name not valid UTF-8");
    case CopyBlock::CaseTwin:
        return N_("differs from another name only in case");
    case CopyBlock::SymbolicLink:
        return N_("symbolic link");
    case CopyBlock::Fifo:
        return N_("FIFO");
    case CopyBlock::Socket:
        return N_("socket");
    case CopyBlock::Device:
        break;
    }
    return N_("device");
}

namespace {

// Eight bytes of a text from a place, big end first and padded with zeros.
uint64_t BigEndianAt(std::string_view text, size_t at)
{
    // With eight bytes left, one load and a byte swap do; "ab" takes the loop below and gives
    // 0x6162000000000000. Big-endian order makes comparing the integers the same as comparing the
    // bytes.
    if (at + 8 <= text.size()) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
    }
    uint64_t value = 0;
    // The cast to unsigned char keeps a byte of 0x80 or more from sign-extending over the bytes
    // already gathered.
    for (size_t i = 0; i < 8; ++i)
        value = value << 8 | (at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U);
    return value;
}

} // namespace

// The margin of 4 GiB is more than a 32-bit Length can hold, so a path begun below the threshold
// cannot run past the offset bits of At.
std::string &UncopyableList::Tail()
{
    // A buffer is full at its place's limit (a terabyte).
    if (m_texts.empty()
        || m_texts.back().size() >= (uint64_t(1) << TextShift) - (uint64_t(1) << 32))
        m_texts.emplace_back();
    return m_texts.back();
}

void UncopyableList::Add(
    std::string_view folder, std::string_view name, CopyBlock reason, bool onFat, bool onExFat)
{
    std::string &text = Tail();
    Item item;
    // Buffer index above, offset below; taken before the append, so that it marks the path's first
    // byte.
    item.At = (uint64_t(m_texts.size() - 1) << TextShift) | text.size();
    item.Length = static_cast<uint32_t>(folder.size() + 1 + name.size());
    item.Reason = reason;
    item.OnFat = onFat;
    item.OnExFat = onExFat;
    text.append(folder).append(1, '/').append(name);
    // Reads the path back through the item, so it must follow the append.
    if (m_keysFrom) {
        const std::string_view path = PathOf(item);
        item.KeyHigh = BigEndianAt(path, *m_keysFrom);
        item.KeyLow = BigEndianAt(path, *m_keysFrom + 8);
    }
    m_items.push_back(item);
}

void UncopyableList::KeysFrom(size_t sharedBytes)
{
    // Ignored once there are items, whose keys would start elsewhere.
    if (m_items.empty())
        m_keysFrom = sharedBytes;
}

void UncopyableList::Add(const UncopyableEntry &entry)
{
    std::string &text = Tail();
    Item item;
    item.At = (uint64_t(m_texts.size() - 1) << TextShift) | text.size();
    item.Length = static_cast<uint32_t>(entry.Path.size());
    item.Reason = entry.Reason;
    item.OnFat = entry.OnFat;
    item.OnExFat = entry.OnExFat;
    text.append(entry.Path);
    // This item gets no keys, so Sort has to make them afresh for the whole list.
    m_keysFrom.reset();
    m_items.push_back(item);
}

void UncopyableList::Reserve(size_t entries)
{
    m_items.reserve(entries);
}

void UncopyableList::Append(const UncopyableList &other)
{
    UncopyableList copy = other;
    Append(std::move(copy));
}

void UncopyableList::Append(UncopyableList &&other)
{
    // An empty list adopts the other's key offset; two lists with different offsets have keys that
    // cannot be compared.
    if (m_items.empty() && m_texts.empty())
        m_keysFrom = other.m_keysFrom;
    else if (m_keysFrom != other.m_keysFrom)
        m_keysFrom.reset();
    // Taken before the strings move in: with two buffers here, the other's buffer 1 becomes buffer
    // 3, its offsets unchanged.
    const uint64_t base = uint64_t(m_texts.size()) << TextShift;
    for (std::string &text : other.m_texts)
        m_texts.push_back(std::move(text));
    // At least doubles the capacity, since reserving the exact size would reallocate on every one
    // of many small appends.
    if (m_items.capacity() < m_items.size() + other.m_items.size())
        m_items.reserve(std::max(m_items.size() + other.m_items.size(), 2 * m_items.capacity()));
    for (Item item : other.m_items) {
        item.At += base;
        m_items.push_back(item);
    }
    other.m_texts.clear();
    other.m_items.clear();
}

void UncopyableList::Sort()
{
    if (m_items.size() < 2)
        return;
    // Each path's key is its first sixteen bytes after the prefix that all paths share, padded
    // with zeros (no path holds a zero byte), so that most comparisons of a list below one
    // folder take two integers.
    const std::string_view first = PathOf(m_items.front());
    size_t shared = first.size();
    for (const Item &item : m_items) {
        const std::string_view path = PathOf(item);
        if (path.size() >= shared && std::memcmp(path.data(), first.data(), shared) == 0)
            continue;
        // Shortens the common prefix: "/m/a/x" and "/m/b" leave 3 bytes, and the keys start at
        // "a/x" and "b".
        shared = std::min(shared, path.size());
        shared =
            static_cast<size_t>(std::mismatch(first.begin(),
                                    first.begin() + static_cast<ptrdiff_t>(shared), path.begin())
                                    .first
                - first.begin());
    }
    // Keys taken where the entries were added serve when every path has those first bytes.
    if (!m_keysFrom || shared < *m_keysFrom) {
        for (Item &item : m_items) {
            const std::string_view path = PathOf(item);
            item.KeyHigh = BigEndianAt(path, shared);
            item.KeyLow = BigEndianAt(path, shared + 8);
        }
    } else {
        shared = *m_keysFrom;
    }
    const size_t rest = shared + 16;
    std::sort(m_items.begin(), m_items.end(), [this, rest](const Item &a, const Item &b) {
        if (a.KeyHigh != b.KeyHigh)
            return a.KeyHigh < b.KeyHigh;
        if (a.KeyLow != b.KeyLow)
            return a.KeyLow < b.KeyLow;
        // Equal keys leave only the bytes after them to compare; the clamp keeps substr from
        // throwing on a path that ends sooner.
        const std::string_view left = PathOf(a);
        const std::string_view right = PathOf(b);
        return left.substr(std::min(rest, left.size()))
            < right.substr(std::min(rest, right.size()));
    });
}

// From first on, entries lost on FAT alone go, and those lost on both stay as lost on exFAT. Their
// text remains in the buffers, so other items' positions hold.
void UncopyableList::DropLostOnFatFrom(size_t first)
{
    if (first >= m_items.size())
        return;
    for (auto item = m_items.begin() + static_cast<ptrdiff_t>(first); item != m_items.end(); ++item)
        item->OnFat = false;
    m_items.erase(std::remove_if(m_items.begin() + static_cast<ptrdiff_t>(first), m_items.end(),
                      [](const Item &item) { return !item.OnExFat; }),
        m_items.end());
}

// Keeps the order of the items that remain.
void UncopyableList::KeepLostOn(bool fat)
{
    std::erase_if(m_items, [fat](const Item &item) { return !(fat ? item.OnFat : item.OnExFat); });
}

// Compares place by place, so the same entries in another order are unequal.
bool UncopyableList::operator==(const UncopyableList &other) const
{
    if (size() != other.size())
        return false;
    for (size_t i = 0; i < size(); ++i) {
        if ((*this)[i] != other[i])
            return false;
    }
    return true;
}

bool UncopyableList::operator==(const std::vector<UncopyableEntry> &entries) const
{
    if (size() != entries.size())
        return false;
    for (size_t i = 0; i < size(); ++i) {
        if ((*this)[i] != entries[i])
            return false;
    }
    return true;
}

} // namespace movra
