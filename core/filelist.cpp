#include "core/filelist.h"
#include "core/translate.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace movra {

namespace {

// How far CutBlocks fills a buffer, the carried start of a record included. That start is shorter
// than MaxRecord, so each pass has more than 960 KiB to read into.
constexpr size_t BlockSize = size_t(1) << 20;
// No record of a real list comes near this: a path is at most 4,096 bytes on Linux.
constexpr size_t MaxRecord = size_t(1) << 16;

std::string_view DirectiveName(ListField field)
{
    switch (field) {
    case ListField::Size:
        return "%s";
    case ListField::Blocks:
        return "%b";
    case ListField::Device:
        return "%D";
    case ListField::Inode:
        return "%i";
    case ListField::Links:
        return "%n";
    case ListField::Type:
        return "%y";
    case ListField::KiB:
        return "%k";
    case ListField::Skip:
        return "%*";
    case ListField::Path:
        break;
    }
    return "%p";
}

std::optional<ListField> FieldOf(char directive)
{
    switch (directive) {
    case 's':
        return ListField::Size;
    case 'b':
        return ListField::Blocks;
    case 'D':
        return ListField::Device;
    case 'i':
        return ListField::Inode;
    case 'n':
        return ListField::Links;
    case 'y':
        return ListField::Type;
    case 'k':
        return ListField::KiB;
    case '*':
        return ListField::Skip;
    case 'p':
        return ListField::Path;
    default:
        return std::nullopt;
    }
}

// Needed before from_chars, which stops without an error at the first character that is no digit
// ("12x" would read as 12) and takes a minus sign for signed types.
bool AllDigits(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Stores the column's value; false when it is not a number that fits.
bool StoreNumber(ListField field, std::string_view text, ListRecord &record)
{
    if (field == ListField::Skip)
        return true;
    if (!AllDigits(text))
        return false;
    const char *begin = text.data();
    const char *end = begin + text.size();
    switch (field) {
    case ListField::Device:
        return std::from_chars(begin, end, record.Device).ec == std::errc {};
    case ListField::Inode:
        return std::from_chars(begin, end, record.Inode).ec == std::errc {};
    case ListField::Blocks:
        return std::from_chars(begin, end, record.Blocks).ec == std::errc {};
    case ListField::Links:
        return std::from_chars(begin, end, record.Links).ec == std::errc {};
    case ListField::KiB: {
        int64_t kib = 0;
        return std::from_chars(begin, end, kib).ec == std::errc {}
        && !__builtin_mul_overflow(kib, 2, &record.Blocks);
    }
    default:
        return std::from_chars(begin, end, record.Size).ec == std::errc {};
    }
}

// The fault of a numeric column whose text does not read.
RecordFault ColumnFault(ListField field, std::string_view text)
{
    if (field != ListField::Size)
        return RecordFault::BadColumn;
    if (text.empty())
        return RecordFault::NoSize;
    // Digits all, so a whole number past what a file's size can be.
    return AllDigits(text) ? RecordFault::SizeTooLarge : RecordFault::BadSize;
}

// Returns at itself when no digit stands there; the empty column that follows from it is refused
// by StoreNumber.
size_t DigitsFrom(std::string_view text, size_t at)
{
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return end;
}

// The mirror of DigitsFrom. It stops at begin, so that a column after the path never takes
// characters that ReadHead has used.
size_t DigitsBefore(std::string_view text, size_t begin, size_t end)
{
    size_t start = end;
    while (start > begin && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    return start;
}

// The columns before the path, left to right; at is where the path begins afterwards.
RecordFault ReadHead(const std::vector<ListFormat::Part> &parts, bool pathFollows,
    std::string_view text, size_t &at, ListRecord &record)
{
    // With "%s %p" and the record "12 a/b", the size runs to the space at 2, the literal moves at
    // to 3, and the path begins there.
    for (size_t i = 0; i < parts.size(); ++i) {
        const ListFormat::Part &part = parts[i];
        if (!part.Literal.empty()) {
            // at never passes the end of the text, which substr would answer with an exception; a
            // text too short just compares unequal.
            if (text.substr(at, part.Literal.size()) != part.Literal)
                return RecordFault::BadColumn;
            at += part.Literal.size();
            continue;
        }
        if (part.Field == ListField::Type) {
            if (at >= text.size())
                return RecordFault::BadColumn;
            record.Type = text[at++];
            continue;
        }
        // A number runs to the literal after it, else to the end of the digits (or, last of
        // all columns, to the end of the record).
        size_t end = 0;
        if (i + 1 < parts.size() && !parts[i + 1].Literal.empty()) {
            // Without the literal the column takes all the rest, and the record fails either here
            // as a number or in the next round at the literal.
            end = text.find(parts[i + 1].Literal, at);
            if (end == std::string_view::npos)
                end = text.size();
        } else if (i + 1 == parts.size() && !pathFollows) {
            end = text.size();
        } else {
            end = DigitsFrom(text, at);
        }
        const std::string_view column = text.substr(at, end - at);
        if (!StoreNumber(part.Field, column, record))
            return ColumnFault(part.Field, column);
        at = end;
    }
    return RecordFault::None;
}

// The columns after the path, right to left; end is where the path ends afterwards.
RecordFault ReadTail(const std::vector<ListFormat::Part> &parts, std::string_view text,
    size_t begin, size_t &end, ListRecord &record)
{
    // The path may hold the same characters as the literals, so only the record's end is a firm
    // place to start. With "%p %s" and "a b 12", the last space is at 3, the size is "12", and the
    // path keeps "a b".
    for (size_t i = parts.size(); i-- > 0;) {
        const ListFormat::Part &part = parts[i];
        if (!part.Literal.empty()) {
            const size_t size = part.Literal.size();
            // end never falls below begin, so the difference cannot wrap around; comparing it
            // first keeps the literal from reaching into the head's columns.
            if (end - begin < size || text.substr(end - size, size) != part.Literal)
                return RecordFault::BadColumn;
            end -= size;
            continue;
        }
        if (part.Field == ListField::Type) {
            if (end <= begin)
                return RecordFault::BadColumn;
            record.Type = text[--end];
            continue;
        }
        size_t start = 0;
        if (i > 0 && !parts[i - 1].Literal.empty()) {
            // The search sees only what the head has left over, and takes the last match because
            // earlier ones may belong to the path.
            const std::string_view window = text.substr(begin, end - begin);
            const size_t found = window.rfind(parts[i - 1].Literal);
            start = found == std::string_view::npos ? begin
                                                    : begin + found + parts[i - 1].Literal.size();
        } else {
            start = DigitsBefore(text, begin, end);
        }
        const std::string_view column = text.substr(start, end - start);
        if (!StoreNumber(part.Field, column, record))
            return ColumnFault(part.Field, column);
        end = start;
    }
    return RecordFault::None;
}

// Inode numbers repeat from one file system to the next, so only the pair tells files apart.
struct LinkKey
{
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const LinkKey &) const = default;
};

// LinkSet picks a shard by the top bits and KeyTable a slot by the low ones, so both ends must
// vary between neighbouring inodes: the multiplications carry differences upwards, the shifts
// bring them down again.
struct LinkHash
{
    size_t operator()(const LinkKey &key) const noexcept
    {
        uint64_t h = key.Inode * 0x9E3779B97F4A7C15ull ^ (key.Device + 0x632BE59BD9B4E019ull);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ h >> 32);
    }
};

// Where a record lies in the list: its block and its number in the block (from 1), so that
// comparing two tells which came first whatever thread read them.
constexpr int RecordBits = 22;
static_assert((BlockSize + MaxRecord) < (size_t(1) << RecordBits));

uint64_t PositionOf(int64_t block, int64_t record)
{
    return static_cast<uint64_t>(block) << RecordBits | static_cast<uint64_t>(record);
}

// An inode met so far: the first record of it in the list that has been read, and its size.
struct LinkEntry
{
    LinkKey Key;
    // The record's position, and in the top bit whether some record of the inode gives
    // another size than the one counted: 32 bytes an entry.
    uint64_t PositionAndFlag = 0;
    int64_t Size = 0;

    static constexpr uint64_t SizesDiffer = uint64_t(1) << 63;
    uint64_t Position() const { return PositionAndFlag & ~SizesDiffer; }
};
static_assert(sizeof(LinkEntry) == 32);

// What offering a record of an inode found.
struct LinkOffer
{
    // No record before this one (in the list's order) has been met: it counts, unless a record
    // before it turns up later.
    bool Counted = false;
    // This record was the first to tell that the inode has two sizes.
    bool FirstOtherSize = false;
    // The record that counted until this one, earlier in the list, was met.
    std::optional<uint64_t> Displaced;
};

// The inodes met so far, in one open-addressed table: 32 bytes an inode and no allocation per
// inode, for lists of many millions of them.
class KeyTable
{
public:
    LinkOffer Offer(const LinkKey &key, size_t hash, uint64_t position, int64_t size)
    {
        if (key == Vacant) {
            if (!m_holdsVacant) {
                m_holdsVacant = true;
                m_vacant = {key, position, size};
                return {true, false, std::nullopt};
            }
            return Meet(m_vacant, position, size);
        }
        if ((m_used + 1) * 4 > m_slots.size() * 3)
            Grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            LinkEntry &slot = m_slots[at];
            if (slot.Key == key)
                return Meet(slot, position, size);
            if (slot.Key == Vacant) {
                slot = {key, position, size};
                ++m_used;
                return {true, false, std::nullopt};
            }
        }
    }

    // The entry of the key; null when it was never offered.
    const LinkEntry *Find(const LinkKey &key, size_t hash) const
    {
        if (key == Vacant)
            return m_holdsVacant ? &m_vacant : nullptr;
        if (m_slots.empty())
            return nullptr;
        const size_t mask = m_slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            if (m_slots[at].Key == key)
                return &m_slots[at];
            if (m_slots[at].Key == Vacant)
                return nullptr;
        }
    }

private:
    // The key that marks an empty slot; a real key of the same value is kept aside.
    static constexpr LinkKey Vacant {~uint64_t(0), ~uint64_t(0)};

    // A record of an inode met before: the one earlier in the list takes the entry.
    static LinkOffer Meet(LinkEntry &entry, uint64_t position, int64_t size)
    {
        LinkOffer offer;
        if (size != entry.Size && !(entry.PositionAndFlag & LinkEntry::SizesDiffer)) {
            entry.PositionAndFlag |= LinkEntry::SizesDiffer;
            offer.FirstOtherSize = true;
        }
        if (position < entry.Position()) {
            offer.Displaced = entry.Position();
            entry.PositionAndFlag = position | (entry.PositionAndFlag & LinkEntry::SizesDiffer);
            entry.Size = size;
            offer.Counted = true;
        }
        return offer;
    }

    void Grow()
    {
        std::vector<LinkEntry> old(std::max<size_t>(m_slots.size() * 2, 1024), LinkEntry {Vacant});
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (const LinkEntry &entry : old) {
            if (entry.Key == Vacant)
                continue;
            size_t at = LinkHash {}(entry.Key) & mask;
            while (!(m_slots[at].Key == Vacant))
                at = (at + 1) & mask;
            m_slots[at] = entry;
        }
    }

    std::vector<LinkEntry> m_slots;
    size_t m_used = 0;
    bool m_holdsVacant = false;
    LinkEntry m_vacant;
};

// The inodes met so far, shared by the reading threads; a lock per shard.
class LinkSet
{
public:
    LinkOffer Offer(const LinkKey &key, uint64_t position, int64_t size)
    {
        const size_t hash = LinkHash {}(key);
        LinkOffer offer;
        {
            Shard &shard = m_shards[hash >> (64 - ShardBits)];
            const std::lock_guard lock(shard.Mutex);
            offer = shard.Keys.Offer(key, hash, position, size);
        }
        if (offer.FirstOtherSize) {
            const std::lock_guard lock(m_otherSizesMutex);
            m_otherSizes.push_back(key);
        }
        if (offer.Displaced) {
            // Rare: only where a later name was read first, on another thread.
            const std::lock_guard lock(m_displacedMutex);
            m_displaced[static_cast<int64_t>(*offer.Displaced >> RecordBits)].push_back(
                *offer.Displaced);
        }
        return offer;
    }

    // The positions of the records of the block that an earlier record of their inode took the
    // count from, in order; to be asked once every block before it has been read.
    std::vector<uint64_t> TakeDisplaced(int64_t block)
    {
        std::vector<uint64_t> displaced;
        {
            const std::lock_guard lock(m_displacedMutex);
            const auto at = m_displaced.find(block);
            if (at == m_displaced.end())
                return displaced;
            displaced = std::move(at->second);
            m_displaced.erase(at);
        }
        std::sort(displaced.begin(), displaced.end());
        return displaced;
    }

    // Once the reading is done: the inodes whose records give more than one size, each with
    // the position of the record counted.
    std::vector<LinkEntry> OtherSizes() const
    {
        std::vector<LinkEntry> entries;
        entries.reserve(m_otherSizes.size());
        for (const LinkKey &key : m_otherSizes) {
            const size_t hash = LinkHash {}(key);
            entries.push_back(*m_shards[hash >> (64 - ShardBits)].Keys.Find(key, hash));
        }
        return entries;
    }

private:
    static constexpr int ShardBits = 8;
    struct alignas(64) Shard
    {
        std::mutex Mutex;
        KeyTable Keys;
    };
    std::array<Shard, size_t(1) << ShardBits> m_shards;
    std::mutex m_otherSizesMutex;
    std::vector<LinkKey> m_otherSizes;
    std::mutex m_displacedMutex;
    std::unordered_map<int64_t, std::vector<uint64_t>> m_displaced;
};

// A piece of the input with the buffer it owns. Passing the block on passes the buffer on, and
// whoever receives it has to give the buffer back for reuse.
struct Block
{
    std::unique_ptr<char[]> Data;
    // The bytes to parse, which can be fewer than were read: the start of an unfinished record is
    // left out.
    size_t Size = 0;
    // The block's place in the input, by which ScanList orders the outcomes.
    int64_t Index = 0;
    // One record longer than MaxRecord was passed over before this block.
    bool SkippedTooLong = false;
};

// What one block came to. Records counts every record, so the files passed to the sink are Records
// less NotFiles, ExtraLinks and Bad.
struct BlockOutcome
{
    int64_t Index = 0;
    int64_t Records = 0;
    int64_t NotFiles = 0;
    int64_t ExtraLinks = 0;
    int64_t Bad = 0;
    // Counted from 1 within the block.
    std::vector<BadRecord> FirstBad;
};

// A record of an inode of several names read while a block before its own was still being read:
// it counts once every block before it has been read, if no record of that inode came before it.
struct HeldRecord
{
    uint64_t Position = 0;
    int64_t Size = 0;
    int64_t Blocks = 0;
    // The path, in the block's text or in Decoded.
    size_t PathAt = 0;
    size_t PathSize = 0;
    bool InDecoded = false;
};

// A block read, with the records it holds back and the text they point into.
struct HeldBlock
{
    int64_t Index = 0;
    std::unique_ptr<char[]> Data;
    std::vector<HeldRecord> Records;
    std::string Decoded;
};

// Which blocks have been read, when threads read them in any order.
class BlockOrder
{
public:
    // Every block before this one has been read.
    int64_t Next() const { return m_next.load(std::memory_order_acquire); }

    // Marks the block read; gives back the blocks that now follow only blocks read, whose held
    // records are thus settled.
    std::vector<HeldBlock> Done(HeldBlock block)
    {
        const std::lock_guard lock(m_mutex);
        const int64_t index = block.Index;
        m_waiting.emplace(index, std::move(block));
        std::vector<HeldBlock> ready;
        int64_t next = m_next.load(std::memory_order_relaxed);
        for (auto at = m_waiting.find(next); at != m_waiting.end(); at = m_waiting.find(next)) {
            ready.push_back(std::move(at->second));
            m_waiting.erase(at);
            ++next;
        }
        m_next.store(next, std::memory_order_release);
        return ready;
    }

private:
    std::atomic<int64_t> m_next {0};
    std::mutex m_mutex;
    std::map<int64_t, HeldBlock> m_waiting;
};

// Parses the blocks that it is given, for one sink.
class BlockReader
{
public:
    BlockReader(const ListFormat &format, char separator, ListSink &sink, LinkSet *links,
        const BlockOrder *order)
        : m_format(format)
        , m_separator(separator)
        , m_sink(sink)
        , m_links(links)
        , m_order(order)
        , m_askLinks(format.Has(ListField::Links))
        , m_askType(format.Has(ListField::Type))
    { }

    // With held, records of an inode of several names that may yet lose to a record before
    // them go there rather than to the sink.
    BlockOutcome Read(const Block &block, HeldBlock *held = nullptr)
    {
        BlockOutcome outcome;
        outcome.Index = block.Index;
        m_text = std::string_view(block.Data.get(), block.Size);
        m_held = held;
        if (block.SkippedTooLong)
            Fault(outcome, RecordFault::TooLong);
        const std::string_view text = m_text;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find(m_separator, at);
            if (end == std::string_view::npos) {
                Fault(outcome,
                    WithoutNul(text.substr(at)) ? RecordFault::CutShort : RecordFault::HasNul);
                break;
            }
            Record(outcome, text.substr(at, end - at));
            at = end + 1;
        }
        m_held = nullptr;
        return outcome;
    }

    // Hands the held records of a block that follows only blocks read to the sink, those that
    // are still the first of their inode; the count of the others.
    int64_t Settle(const HeldBlock &held)
    {
        const std::vector<uint64_t> displaced = m_links->TakeDisplaced(held.Index);
        auto next = displaced.begin();
        int64_t extra = 0;
        // Both in the order of the list.
        for (const HeldRecord &record : held.Records) {
            while (next != displaced.end() && *next < record.Position)
                ++next;
            if (next != displaced.end() && *next == record.Position) {
                ++extra;
                continue;
            }
            const char *text = record.InDecoded ? held.Decoded.data() : held.Data.get();
            m_sink.FileListed(std::string_view(text + record.PathAt, record.PathSize), record.Size,
                record.Blocks);
        }
        return extra;
    }

private:
    void Fault(BlockOutcome &outcome, RecordFault fault)
    {
        // Raised before it is stored, which makes the numbers start from 1.
        ++outcome.Records;
        ++outcome.Bad;
        // ScanList shows the first ListBadShown of the whole list, so no block needs to keep more
        // than that.
        if (outcome.FirstBad.size() < ListBadShown)
            outcome.FirstBad.push_back({outcome.Records, fault});
    }

    // False for a record of lines that holds a NUL: a list of records that end in NUL.
    bool WithoutNul(std::string_view text) const
    {
        return m_separator != '\n' || text.find('\0') == std::string_view::npos;
    }

    void Record(BlockOutcome &outcome, std::string_view text)
    {
        // One limit wherever the record lies in the input: the reader keeps no more of a record
        // that runs past a block.
        if (text.size() >= MaxRecord) {
            Fault(outcome, RecordFault::TooLong);
            return;
        }
        if (!WithoutNul(text)) {
            Fault(outcome, RecordFault::HasNul);
            return;
        }
        // Lines written on Windows end in CR LF.
        if (m_separator == '\n' && !text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        m_record = ListRecord {};
        const RecordFault fault = ParseListRecord(m_format, text, m_record, &m_decoded);
        if (fault != RecordFault::None) {
            Fault(outcome, fault);
            return;
        }
        ++outcome.Records;
        if (m_askType && m_record.Type != 'f') {
            ++outcome.NotFiles;
            return;
        }
        if (m_links && (!m_askLinks || m_record.Links > 1)) {
            // Read before the offer: once every block before this one has been read, no record
            // before this one can still take the inode from it.
            const bool settled = !m_held || m_order->Next() >= outcome.Index;
            const LinkKey key {m_record.Device, m_record.Inode};
            const uint64_t position = PositionOf(outcome.Index, outcome.Records);
            if (!m_links->Offer(key, position, m_record.Size).Counted) {
                ++outcome.ExtraLinks;
                return;
            }
            if (!settled) {
                Hold(position);
                return;
            }
        }
        m_sink.FileListed(m_record.Path, m_record.Size, m_record.Blocks);
    }

    void Hold(uint64_t position)
    {
        HeldRecord held {position, m_record.Size, m_record.Blocks, 0, m_record.Path.size(), false};
        const std::string_view path = m_record.Path;
        if (path.data() >= m_text.data() && path.data() < m_text.data() + m_text.size()) {
            held.PathAt = static_cast<size_t>(path.data() - m_text.data());
        } else {
            held.PathAt = m_held->Decoded.size();
            held.InDecoded = true;
            m_held->Decoded.append(path);
        }
        m_held->Records.push_back(held);
    }

    const ListFormat &m_format;
    char m_separator;
    ListSink &m_sink;
    LinkSet *m_links;
    const BlockOrder *m_order;
    bool m_askLinks;
    bool m_askType;
    ListRecord m_record;
    std::string m_decoded;
    std::string_view m_text;
    HeldBlock *m_held = nullptr;
};

// Blocks from the reading thread to the parsing ones, and empty buffers back; both bounded.
class BlockQueue
{
public:
    // All buffers are made here. A block cannot exist without one, so their number also bounds the
    // blocks waiting, and Push needs no limit.
    explicit BlockQueue(size_t buffers)
    {
        for (size_t i = 0; i < buffers; ++i)
            m_free.push_back(std::make_unique<char[]>(BlockSize + MaxRecord));
    }

    // Waits while the parsers hold every buffer, which keeps the reading from running ahead of
    // them. It relies on each popped block's buffer being given back.
    std::unique_ptr<char[]> TakeBuffer()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_free.empty(); });
        auto buffer = std::move(m_free.back());
        m_free.pop_back();
        return buffer;
    }
    void GiveBuffer(std::unique_ptr<char[]> buffer)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_free.push_back(std::move(buffer));
        }
        // One condition serves both the thread waiting for a buffer and those waiting for a block;
        // waking just one could wake the wrong one.
        m_changed.notify_all();
    }
    void Push(Block block)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_blocks.push_back(std::move(block));
        }
        m_changed.notify_all();
    }
    // Wakes the parsers that wait for blocks. Blocks already queued are still handed out.
    void Close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
    }
    // Empty once the queue is closed and drained.
    std::optional<Block> Pop()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_blocks.empty() || m_closed; });
        // No block after the wait means that the queue is closed.
        if (m_blocks.empty())
            return std::nullopt;
        Block block = std::move(m_blocks.front());
        m_blocks.pop_front();
        return block;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<char[]>> m_free;
    std::deque<Block> m_blocks;
    bool m_closed = false;
};

// Reads until the buffer holds want bytes or the input ends; the errno of a failure, else 0.
int Fill(int fd, char *buffer, size_t want, size_t &got, bool &ended)
{
    // A pipe may give fewer bytes than asked for, so one read is not enough. If the input ends
    // exactly at want, ended stays false and the next call finds the end.
    while (got < want) {
        const ssize_t n = ::read(fd, buffer + got, want - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0) {
            ended = true;
            return 0;
        }
        got += static_cast<size_t>(n);
    }
    return 0;
}

// Cuts the input into blocks that end at a record's end and hands each to deliver.
template<typename Deliver, typename TakeBuffer>
int CutBlocks(int fd, char separator, const std::atomic<bool> &cancel, bool &cancelled,
    TakeBuffer takeBuffer, Deliver deliver)
{
    // The start of a record whose end was not yet read; it goes to the front of the next buffer.
    std::string carry;
    bool ended = false;
    bool skipping = false;
    for (int64_t index = 0; !ended; ++index) {
        // Looked at once per block, so a read that is waiting for input is not broken off.
        if (cancel.load(std::memory_order_relaxed)) {
            cancelled = true;
            return 0;
        }
        Block block;
        block.Index = index;
        block.Data = takeBuffer();
        char *data = block.Data.get();
        std::memcpy(data, carry.data(), carry.size());
        size_t got = carry.size();
        carry.clear();
        if (const int error = Fill(fd, data, BlockSize, got, ended); error != 0)
            return error;
        if (skipping) {
            // The rest of a record too long to keep: up to its separator.
            const void *stop = std::memchr(data, separator, got);
            if (!stop && !ended) {
                // Delivered although empty, because delivering is what brings the buffer back; its
                // index simply has no records.
                block.Size = 0;
                deliver(std::move(block));
                continue;
            }
            // If the input ends inside the long record, there is no separator and everything read
            // is dropped.
            const size_t rest =
                stop ? static_cast<size_t>(static_cast<const char *>(stop) - data) + 1 : got;
            std::memmove(data, data + rest, got - rest);
            got -= rest;
            skipping = false;
            // Set only where the record ends, so a record that spans many blocks is counted once.
            block.SkippedTooLong = true;
        }
        const void *last = got > 0 ? ::memrchr(data, separator, got) : nullptr;
        const size_t whole =
            last ? static_cast<size_t>(static_cast<const char *>(last) - data) + 1 : 0;
        // At the end of the input the remainder goes along, so that Read can report it as cut
        // short.
        block.Size = ended ? got : whole;
        if (!ended) {
            // With 1,048,576 bytes read and the last separator at 1,048,499, whole is 1,048,500
            // and 76 bytes are carried. From 65,536 bytes on, the remainder is dropped instead and
            // the next pass looks for its separator.
            if (got - whole >= MaxRecord)
                skipping = true;
            else
                carry.assign(data + whole, got - whole);
        }
        deliver(std::move(block));
    }
    return 0;
}

} // namespace

bool ListFormat::Has(ListField field) const
{
    if (field == ListField::Blocks && Has(ListField::KiB))
        return true;
    const auto has = [field](const std::vector<Part> &parts) {
        return std::any_of(parts.begin(), parts.end(),
            [field](const Part &part) { return part.Literal.empty() && part.Field == field; });
    };
    return has(Head) || has(Tail) || (field == ListField::Path && !Tail.empty());
}

std::variant<ListFormat, std::string> ParseListFormat(std::string_view text)
{
    std::vector<ListFormat::Part> parts;
    const auto literal = [&parts](char c) {
        if (parts.empty() || parts.back().Literal.empty())
            parts.push_back({ListField::Size, std::string()});
        parts.back().Literal.push_back(c);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 == text.size())
                return Tr("the list format ends in a lone '\\'");
            const char next = text[++i];
            if (next == '0')
                literal('\0');
            else if (next == 'n')
                literal('\n');
            else if (next == 't')
                literal('\t');
            else if (next == '\\')
                literal('\\');
            else
                return movra::Fill(Tr("the list format has an unknown escape %1"),
                    {std::string("'\\") + next + "'"});
            continue;
        }
        if (c != '%') {
            literal(c);
            continue;
        }
        if (i + 1 == text.size())
            return Tr("the list format ends in a lone '%'");
        const char directive = text[++i];
        if (directive == '%') {
            literal('%');
            continue;
        }
        const auto field = FieldOf(directive);
        if (!field)
            return movra::Fill(Tr("the list format has an unknown directive %1 (it knows %2)"),
                {std::string("'%") + directive + "'", "%s %b %k %D %i %n %y %p %*"});
        for (const auto &part : parts) {
            if (part.Literal.empty() && *field != ListField::Skip
                && (part.Field == *field
                    || (part.Field == ListField::Blocks && *field == ListField::KiB)
                    || (part.Field == ListField::KiB && *field == ListField::Blocks)))
                return part.Field == *field
                    ? movra::Fill(Tr("the list format names %1 twice"), {DirectiveName(*field)})
                    : movra::Fill(Tr("the list format names %1 and %2"),
                        {DirectiveName(part.Field), DirectiveName(*field)});
        }
        parts.push_back({*field, std::string()});
    }
    ListFormat format;
    // A separator at the end is the record's own, as find's -printf writes it.
    if (!parts.empty() && !parts.back().Literal.empty()) {
        std::string &last = parts.back().Literal;
        if (last.back() == '\0' || last.back() == '\n') {
            format.Separator = last.back();
            last.pop_back();
            if (last.empty())
                parts.pop_back();
        }
    }
    for (const auto &part : parts) {
        if (part.Literal.find_first_of(std::string_view("\0\n", 2)) != std::string::npos)
            return Tr("the list format has a record separator (\\0 or \\n) before its end");
    }
    const auto path = std::find_if(parts.begin(), parts.end(), [](const ListFormat::Part &part) {
        return part.Literal.empty() && part.Field == ListField::Path;
    });
    if (path == parts.end())
        return Tr("the list format needs %p (the path)");
    format.Head.assign(parts.begin(), path);
    format.Tail.assign(path + 1, parts.end());
    if (!format.Has(ListField::Size))
        return Tr("the list format needs %s (the size in bytes)");
    return format;
}

std::string_view RecordFaultText(RecordFault fault)
{
    switch (fault) {
    case RecordFault::NoSize:
        return N_("no size");
    case RecordFault::BadSize:
        return N_("the size is not a whole number of bytes");
    case RecordFault::BadColumn:
        return N_("a column does not match the list format");
    case RecordFault::CutShort:
        return N_("the last record is cut short (no separator at its end)");
    case RecordFault::TooLong:
        return N_("the record is 64 KiB or longer");
    case RecordFault::SizeTooLarge:
        return N_("the size is too large (2^63 bytes or more)");
    case RecordFault::BadEscape:
        return N_("the path has a % that is not followed by two hex digits of a byte other than 0");
    case RecordFault::HasNul:
        return N_("the line holds a NUL byte (did you mean --null?)");
    case RecordFault::None:
        break;
    }
    return N_("good");
}

RecordFault ParseListRecord(
    const ListFormat &format, std::string_view text, ListRecord &record, std::string *decoded)
{
    if (text.empty())
        return RecordFault::NoSize;
    size_t begin = 0;
    if (const RecordFault fault = ReadHead(format.Head, true, text, begin, record);
        fault != RecordFault::None)
        return fault;
    size_t end = text.size();
    if (const RecordFault fault = ReadTail(format.Tail, text, begin, end, record);
        fault != RecordFault::None)
        return fault;
    if (end <= begin)
        return RecordFault::BadColumn;
    record.Path = text.substr(begin, end - begin);
    if (format.PercentDecoded && decoded) {
        decoded->clear();
        const std::string_view path = record.Path;
        for (size_t i = 0; i < path.size(); ++i) {
            if (path[i] != '%') {
                decoded->push_back(path[i]);
                continue;
            }
            const auto hex = [&](size_t at) {
                const char c = at < path.size() ? path[at] : '\0';
                return c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f'  ? c - 'a' + 10
                    : c >= 'A' && c <= 'F'  ? c - 'A' + 10
                                            : -1;
            };
            const int high = hex(i + 1);
            const int low = hex(i + 2);
            if (high < 0 || low < 0)
                return RecordFault::BadEscape;
            const char byte = static_cast<char>(high << 4 | low);
            if (byte == '\0')
                return RecordFault::BadEscape;
            decoded->push_back(byte);
            i += 2;
        }
        record.Path = *decoded;
    }
    return RecordFault::None;
}

ListReport ScanList(int fd, const ListFormat &format, char separator,
    const std::vector<ListSink *> &sinks, const std::atomic<bool> &cancel)
{
    ListReport report;
    report.LinksToldApart = format.Has(ListField::Device) && format.Has(ListField::Inode);
    std::unique_ptr<LinkSet> links;
    if (report.LinksToldApart)
        links = std::make_unique<LinkSet>();
    std::vector<BlockOutcome> outcomes;
    std::mutex outcomesMutex;
    const auto keep = [&](BlockOutcome outcome) {
        const std::lock_guard lock(outcomesMutex);
        outcomes.push_back(std::move(outcome));
    };

    BlockOrder order;
    std::atomic<int64_t> settledLinks {0};
    std::vector<BlockReader> readers;
    readers.reserve(sinks.size());
    for (ListSink *sink : sinks)
        readers.emplace_back(format, separator, *sink, links.get(), &order);

    if (readers.size() <= 1) {
        // One thread reads and parses in input order.
        std::unique_ptr<char[]> buffer = std::make_unique<char[]>(BlockSize + MaxRecord);
        report.ReadError = CutBlocks(
            fd, separator, cancel, report.Cancelled, [&] { return std::move(buffer); },
            [&](Block block) {
                keep(readers.front().Read(block));
                buffer = std::move(block.Data);
            });
    } else {
        BlockQueue queue(readers.size() * 2 + 2);
        std::vector<std::thread> threads;
        for (BlockReader &reader : readers) {
            try {
                threads.emplace_back([&] {
                    while (auto block = queue.Pop()) {
                        HeldBlock held;
                        held.Index = block->Index;
                        if (!cancel.load(std::memory_order_relaxed))
                            keep(reader.Read(*block, &held));
                        // A block whose records wait keeps its text until they are settled.
                        if (held.Records.empty())
                            queue.GiveBuffer(std::move(block->Data));
                        else
                            held.Data = std::move(block->Data);
                        for (HeldBlock &ready : order.Done(std::move(held))) {
                            if (!ready.Data)
                                continue;
                            settledLinks += reader.Settle(ready);
                            queue.GiveBuffer(std::move(ready.Data));
                        }
                    }
                });
            } catch (const std::system_error &) {
                // The system will start no more threads: those started read it all.
                break;
            }
        }
        if (threads.empty()) {
            report.ReadError = CutBlocks(
                fd, separator, cancel, report.Cancelled, [&] { return queue.TakeBuffer(); },
                [&](Block block) {
                    keep(readers.front().Read(block));
                    queue.GiveBuffer(std::move(block.Data));
                });
        } else {
            report.ReadError = CutBlocks(
                fd, separator, cancel, report.Cancelled, [&] { return queue.TakeBuffer(); },
                [&](Block block) { queue.Push(std::move(block)); });
        }
        queue.Close();
        for (std::thread &thread : threads)
            thread.join();
        report.Readers = std::max<int>(1, static_cast<int>(threads.size()));
        if (cancel.load())
            report.Cancelled = true;
    }

    std::sort(outcomes.begin(), outcomes.end(),
        [](const BlockOutcome &a, const BlockOutcome &b) { return a.Index < b.Index; });
    for (const BlockOutcome &outcome : outcomes) {
        for (const BadRecord &bad : outcome.FirstBad) {
            if (report.FirstBad.size() < ListBadShown)
                report.FirstBad.push_back({report.Records + bad.Number, bad.Fault});
        }
        report.Records += outcome.Records;
        report.NotFiles += outcome.NotFiles;
        report.ExtraLinks += outcome.ExtraLinks;
        report.BadRecords += outcome.Bad;
    }
    report.ExtraLinks += settledLinks.load();
    if (links) {
        // The record counted of each inode given two sizes, by its number in the list.
        std::vector<int64_t> recordsBefore(outcomes.size() + 1, 0);
        for (size_t i = 0; i < outcomes.size(); ++i)
            recordsBefore[i + 1] = recordsBefore[i] + outcomes[i].Records;
        std::vector<OtherSize> others;
        for (const LinkEntry &entry : links->OtherSizes()) {
            const int64_t block = static_cast<int64_t>(entry.Position() >> RecordBits);
            const auto outcome = std::lower_bound(outcomes.begin(), outcomes.end(), block,
                [](const BlockOutcome &a, int64_t index) { return a.Index < index; });
            others.push_back({recordsBefore[size_t(outcome - outcomes.begin())]
                    + static_cast<int64_t>(entry.Position() & ((uint64_t(1) << RecordBits) - 1)),
                entry.Key.Device, entry.Key.Inode, entry.Size});
        }
        std::sort(others.begin(), others.end(),
            [](const OtherSize &a, const OtherSize &b) { return a.Number < b.Number; });
        report.OtherSizes = static_cast<int64_t>(others.size());
        others.resize(std::min(others.size(), ListBadShown));
        report.FirstOtherSizes = std::move(others);
    }
    return report;
}

} // namespace movra
