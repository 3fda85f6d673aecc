#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

// Why an entry of the tree cannot be copied to a format.
enum class CopyBlock {
    // A file of 4 GiB or more on FAT, whose sizes end at 4 GiB - 1.
    FileTooLarge,
    // One of " * / : < > ? \ | or a control character.
    ForbiddenCharacter,
    // A name of dots and spaces alone, of which mcopy writes nothing on FAT.
    DotsAndSpacesOnly,
    // A DOS device name without extension (CON, NUL, COM1), which mcopy does not write on FAT.
    DeviceName,
    // A folder of more than FatMaxFolderEntries entries on FAT.
    FolderTooLarge,
    // More than 255 UTF-16 units.
    NameTooLong,
    NotUtf8,
    // Another name of the same folder differs from it only in case; the first one met is copied.
    CaseTwin,
    SymbolicLink,
    Fifo,
    Socket,
    Device,
};

// The reason in a few words, as the report and the JSON document give it ("symbolic link").
std::string_view CopyBlockText(CopyBlock block);

// An entry of an UncopyableList, as the list hands it out: the path is a view into the list and
// lives as long as the list is not changed.
struct UncopyableEntry
{
    // The path as the walk knows it: below the gathered root.
    std::string_view Path;
    CopyBlock Reason = CopyBlock::ForbiddenCharacter;
    // The FAT formats and exFAT, each whether the entry is lost there.
    bool OnFat = false;
    bool OnExFat = false;
    bool operator==(const UncopyableEntry &) const = default;
};

// What cannot be copied, entry by entry. The paths of all entries share one buffer, so that a
// tree with many links costs no allocation per entry, and a list is sorted, filtered, merged and
// freed in a few passes over small records. Copies of a list are lists of their own.
class UncopyableList
{
public:
    // Adds the entry folder + "/" + name.
    void Add(
        std::string_view folder, std::string_view name, CopyBlock reason, bool onFat, bool onExFat);
    // Adds the entry as it stands (its path is copied).
    void Add(const UncopyableEntry &entry);
    // Adds the other list's entries after this one's.
    void Append(const UncopyableList &other);
    // The same, taking the other list's paths over instead of copying them.
    void Append(UncopyableList &&other);
    // Makes room for entries.
    void Reserve(size_t entries);
    // Sorts the entries by path, byte by byte.
    void Sort();
    // The entries to come share their first bytes (the folder a walk starts from): their sort
    // keys are taken at once, after those bytes, where they were added, not all in Sort. Only
    // for an empty list.
    void KeysFrom(size_t sharedBytes);
    // Entries from that index on are no longer lost on FAT (what holds them is): those lost on
    // exFAT alone stay.
    void DropLostOnFatFrom(size_t first);
    // Keeps the entries lost on FAT (fat) or on exFAT (!fat), in their order.
    void KeepLostOn(bool fat);

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    UncopyableEntry operator[](size_t index) const { return Entry(m_items[index]); }

    class Iterator
    {
    public:
        using value_type = UncopyableEntry;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const UncopyableList *list, size_t index)
            : m_list(list)
            , m_index(index)
        { }
        UncopyableEntry operator*() const { return (*m_list)[m_index]; }
        Iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const Iterator &other) const { return m_index == other.m_index; }

    private:
        const UncopyableList *m_list = nullptr;
        size_t m_index = 0;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, m_items.size()}; }

    // Entry by entry, paths by their bytes.
    bool operator==(const UncopyableList &other) const;
    // The same against entries given one by one (for tests and callers that build lists).
    bool operator==(const std::vector<UncopyableEntry> &entries) const;

private:
    // An entry's path is in one of the buffers: the buffer's index above TextShift bits of
    // place in it.
    static constexpr int TextShift = 40;
    struct Item
    {
        // The path's place in a sort, set by Sort.
        uint64_t KeyHigh = 0;
        uint64_t KeyLow = 0;
        uint64_t At = 0;
        uint32_t Length = 0;
        CopyBlock Reason = CopyBlock::ForbiddenCharacter;
        bool OnFat = false;
        bool OnExFat = false;
    };
    std::string_view PathOf(const Item &item) const
    {
        return std::string_view(m_texts[item.At >> TextShift])
            .substr(item.At & ((uint64_t(1) << TextShift) - 1), item.Length);
    }
    UncopyableEntry Entry(const Item &item) const
    {
        return {PathOf(item), item.Reason, item.OnFat, item.OnExFat};
    }
    // Where the next path goes.
    std::string &Tail();

    std::vector<std::string> m_texts;
    // Where the entries' keys were taken when they were added, if they all were at one place.
    std::optional<size_t> m_keysFrom;
    std::vector<Item> m_items;
};

} // namespace movra
