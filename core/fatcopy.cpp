#include "core/fatcopy.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace movra {

namespace {

constexpr int64_t FatFileLimit = (int64_t(1) << 32) - 1;
constexpr size_t MaxNameUnits = 255;
constexpr int64_t EntryBytes = 32;
constexpr int64_t SectorBytes = 512;

// The characters of code page 850 beyond ASCII that lie outside Latin-1: dotless i, the florin,
// the double low line, and the box and block drawings. Latin-1's upper half is all in it.
constexpr char32_t Cp850Extra[] = {0x131, 0x192, 0x2017, 0x2500, 0x2502, 0x250C, 0x2510, 0x2514,
    0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2550, 0x2551, 0x2554, 0x2557, 0x255A, 0x255D,
    0x2560, 0x2563, 0x2566, 0x2569, 0x256C, 0x2580, 0x2584, 0x2588, 0x2591, 0x2592, 0x2593, 0x25A0};

bool InCp850(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    return std::find(std::begin(Cp850Extra), std::end(Cp850Extra), c) != std::end(Cp850Extra);
}

enum class LetterCase { None, Upper, Lower };

// What each ASCII character is to the names: forbidden by both formats, a character of short
// names, and its case.
enum AsciiTrait : uint8_t { Forbidden = 1, InShortName = 2, UpperLetter = 4, LowerLetter = 8 };

constexpr std::array<uint8_t, 128> AsciiTraits = [] {
    std::array<uint8_t, 128> traits {};
    for (int c = 0; c < 0x20; ++c)
        traits[c] = Forbidden;
    for (const char c : std::string_view("\"*/:<>?\\|"))
        traits[static_cast<unsigned char>(c)] = Forbidden;
    for (const char c : std::string_view("!#$%&()-@^_`{}~0123456789"))
        traits[static_cast<unsigned char>(c)] = InShortName;
    for (int c = 'A'; c <= 'Z'; ++c)
        traits[c] = InShortName | UpperLetter;
    for (int c = 'a'; c <= 'z'; ++c)
        traits[c] = InShortName | LowerLetter;
    return traits;
}();

// How a character of a short name counts: its case, or that it keeps the name from being a
// short name (it needs long entries).
struct ShortChar
{
    bool Fits = false;
    LetterCase Case = LetterCase::None;
};

ShortChar ShortCharOf(char32_t c)
{
    if (c < 0x80) {
        const uint8_t traits = AsciiTraits[c];
        return {(traits & InShortName) != 0,
            (traits & UpperLetter)       ? LetterCase::Upper
                : (traits & LowerLetter) ? LetterCase::Lower
                                         : LetterCase::None};
    }
    if (!InCp850(c))
        return {};
    // Micro sign, y with diaeresis and the florin have upper cases that the code page lacks.
    if (c == 0xB5 || c == 0xFF || c == 0x192)
        return {};
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return {true, LetterCase::Upper};
    if ((c >= 0xDF && c <= 0xFE && c != 0xF7) || c == 0xAA || c == 0xBA || c == 0x131)
        return {true, LetterCase::Lower};
    return {true, LetterCase::None};
}

// Decodes one UTF-8 character at text[at], moving at past it; false for an invalid sequence
// (overlong, a surrogate, beyond U+10FFFF, cut short).
bool NextCharacter(std::string_view text, size_t &at, char32_t &c)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        c = lead;
        ++at;
        return true;
    }
    size_t length = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (at + length > text.size())
        return false;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    at += length;
    return true;
}

// Writes the UTF-8 form of c into out, which has room for four bytes; gives its length.
size_t EncodeUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    const size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    for (size_t i = length; i-- > 1; c >>= 6)
        out[i] = static_cast<char>(0x80 | (c & 0x3F));
    constexpr unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out[0] = static_cast<char>(leads[length] | c);
    return length;
}

void AppendUtf8(std::string &out, char32_t c)
{
    char bytes[4];
    out.append(bytes, EncodeUtf8(c, bytes));
}

// The C library's Unicode case table, whatever locale the program runs in.
locale_t UnicodeLocale()
{
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return locale;
}

char32_t UpperOf(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
    // The formats' up-case tables cover the BMP only.
    if (c > 0xFFFF)
        return c;
    const locale_t locale = UnicodeLocale();
    return locale ? static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), locale)) : c;
}

int64_t CeilDiv(int64_t value, int64_t by)
{
    return (value + by - 1) / by;
}

int64_t RoundUp(int64_t value, int64_t to)
{
    return CeilDiv(value, to) * to;
}

int ShiftOf(int64_t clusterSize)
{
    return std::countr_zero(static_cast<uint64_t>(clusterSize)) - CopyClusterShiftFirst;
}

bool IsFat(CopyFormat format)
{
    return format != CopyFormat::ExFat;
}

// The reason first in line when a name cannot be copied to either family, or to FAT alone.
struct NameVerdict
{
    std::optional<CopyBlock> Both;
    std::optional<CopyBlock> FatOnly;
};

NameVerdict VerdictOf(const NameCost &cost)
{
    NameVerdict verdict;
    if (!cost.ValidUtf8)
        verdict.Both = CopyBlock::NotUtf8;
    else if (cost.ForbiddenCharacter)
        verdict.Both = CopyBlock::ForbiddenCharacter;
    else if (cost.Utf16Units > MaxNameUnits)
        verdict.Both = CopyBlock::NameTooLong;
    else if (cost.TrailingDotOrSpace)
        verdict.FatOnly = CopyBlock::TrailingDotOrSpace;
    return verdict;
}

} // namespace

std::string_view CopyFormatName(CopyFormat format)
{
    switch (format) {
    case CopyFormat::Fat12:
        return "fat12";
    case CopyFormat::Fat16:
        return "fat16";
    case CopyFormat::Fat32:
        return "fat32";
    case CopyFormat::ExFat:
        break;
    }
    return "exfat";
}

std::optional<CopyFormat> ParseCopyFormat(std::string_view name)
{
    for (const CopyFormat format :
        {CopyFormat::Fat12, CopyFormat::Fat16, CopyFormat::Fat32, CopyFormat::ExFat}) {
        const std::string_view known = CopyFormatName(format);
        if (name.size() == known.size()
            && std::equal(name.begin(), name.end(), known.begin(),
                [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; }))
            return format;
    }
    return std::nullopt;
}

std::string_view CopyBlockText(CopyBlock block)
{
    switch (block) {
    case CopyBlock::FileTooLarge:
        return "file of 4 GiB or more";
    case CopyBlock::ForbiddenCharacter:
        return "character the format forbids";
    case CopyBlock::TrailingDotOrSpace:
        return "name ends in a dot or space";
    case CopyBlock::NameTooLong:
        return "name longer than 255 UTF-16 units";
    case CopyBlock::NotUtf8:
        return "name not valid UTF-8";
    case CopyBlock::CaseTwin:
        return "differs from another name only in case";
    case CopyBlock::SymbolicLink:
        return "symbolic link";
    case CopyBlock::Fifo:
        return "FIFO";
    case CopyBlock::Socket:
        return "socket";
    case CopyBlock::Device:
        break;
    }
    return "device";
}

namespace {

// The hash of a folded name, taken eight bytes at a time (the first byte lowest, the last word
// padded with zeros, which no name holds), the same whether the bytes come one by one or as
// words.
class FoldedHash
{
public:
    void Byte(unsigned char byte)
    {
        m_word |= static_cast<uint64_t>(byte) << (8 * m_bytes);
        if (++m_bytes == 8)
            Flush();
    }
    void Word(uint64_t word)
    {
        m_word = word;
        Flush();
    }
    uint64_t Done()
    {
        if (m_bytes > 0)
            Flush();
        return m_hash ^ (m_hash >> 31);
    }

private:
    void Flush()
    {
        m_hash = (m_hash ^ m_word) * 0x9E3779B97F4A7C15ULL;
        m_hash ^= m_hash >> 29;
        m_word = 0;
        m_bytes = 0;
    }

    uint64_t m_hash = 0xCBF29CE484222325ULL;
    uint64_t m_word = 0;
    unsigned m_bytes = 0;
};

// Eight ASCII bytes with the letters a to z made upper case.
uint64_t UpperAsciiWord(uint64_t word)
{
    constexpr uint64_t Ones = 0x0101010101010101ULL;
    // Bytes below 0x80 take these sums without a carry into the next byte.
    const uint64_t fromA = word + Ones * (0x80 - 'a');
    const uint64_t beyondZ = word + Ones * (0x80 - 'z' - 1);
    const uint64_t lower = fromA & ~beyondZ & (Ones * 0x80);
    return word - (lower >> 2);
}

// What each byte is to the pass over a name of ASCII alone: its traits, and whether it is a
// dot or beyond ASCII, where the pass stops.
enum NameByte : uint8_t { Dot = 16, BeyondAscii = 32 };

constexpr std::array<uint8_t, 256> NameBytes = [] {
    std::array<uint8_t, 256> bytes {};
    for (size_t c = 0; c < AsciiTraits.size(); ++c)
        bytes[c] = AsciiTraits[c];
    bytes['.'] = Dot;
    for (size_t c = 0x80; c < bytes.size(); ++c)
        bytes[c] = BeyondAscii;
    return bytes;
}();

// CostAndHash for a name of ASCII alone, the bulk of most trees, in one pass of a table look-up
// a character, the name hashed eight bytes at a time; false, with nothing set, for a name with
// a byte beyond ASCII.
bool AsciiCostAndHash(std::string_view name, NameCost &cost, uint64_t &hash)
{
    // The traits of the stem and of what follows the first dot: all of them together, and
    // those that every character has.
    uint8_t stemAny = 0;
    uint8_t stemEvery = 0xFF;
    uint8_t restAny = 0;
    uint8_t restEvery = 0xFF;
    size_t dots = 0;
    size_t stem = name.size();
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t traits = NameBytes[static_cast<unsigned char>(name[i])];
        if (traits & (Dot | BeyondAscii)) {
            if (traits & BeyondAscii)
                return false;
            if (dots++ == 0)
                stem = i;
            continue;
        }
        if (dots == 0) {
            stemAny |= traits;
            stemEvery &= traits;
        } else {
            restAny |= traits;
            restEvery &= traits;
        }
    }
    FoldedHash folded;
    size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, name.data() + at, 8);
        folded.Word(UpperAsciiWord(word));
    }
    if (at < name.size()) {
        uint64_t word = 0;
        for (size_t i = at; i < name.size(); ++i)
            word |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * (i - at));
        folded.Word(UpperAsciiWord(word));
    }
    hash = folded.Done();

    const size_t extension = dots == 0 ? 0 : name.size() - stem - dots;
    const auto mixesCase = [](uint8_t traits) {
        return (traits & UpperLetter) && (traits & LowerLetter);
    };
    cost.Characters = name.size();
    cost.Utf16Units = name.size();
    cost.ForbiddenCharacter = ((stemAny | restAny) & Forbidden) != 0;
    cost.TrailingDotOrSpace = !name.empty() && (name.back() == '.' || name.back() == ' ');
    cost.ShortNameFits = dots <= 1 && stem >= 1 && stem <= 8 && extension <= 3
        && (dots == 0 || extension > 0) && (stemEvery & InShortName)
        && (extension == 0 || (restEvery & InShortName)) && !mixesCase(stemAny)
        && !mixesCase(restAny);
    return true;
}

// The cost of the name and, in the same pass, the hash of the name as FoldName folds it, by the
// general path that every name can take.
NameCost GeneralCostAndHash(std::string_view name, uint64_t &hash)
{
    NameCost cost;
    FoldedHash folded;
    bool fits = !name.empty() && name.front() != '.';
    size_t dots = 0;
    size_t stem = 0;
    size_t extension = 0;
    bool stemUpper = false;
    bool stemLower = false;
    bool extensionUpper = false;
    bool extensionLower = false;
    for (size_t at = 0; at < name.size();) {
        char32_t c = static_cast<unsigned char>(name[at]);
        if (c < 0x80) {
            ++at;
            folded.Byte(static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c));
        } else if (NextCharacter(name, at, c)) {
            char upper[4];
            const size_t length = EncodeUtf8(UpperOf(c), upper);
            for (size_t i = 0; i < length; ++i)
                folded.Byte(static_cast<unsigned char>(upper[i]));
        } else {
            cost.ValidUtf8 = false;
            hash = folded.Done();
            return cost;
        }
        ++cost.Characters;
        cost.Utf16Units += c > 0xFFFF ? 2 : 1;
        if (c < 0x80 && (AsciiTraits[c] & Forbidden))
            cost.ForbiddenCharacter = true;
        if (c == '.') {
            ++dots;
            continue;
        }
        const ShortChar shortChar = ShortCharOf(c);
        fits = fits && shortChar.Fits;
        const bool inStem = dots == 0;
        (inStem ? stem : extension) += 1;
        if (shortChar.Case == LetterCase::Upper)
            (inStem ? stemUpper : extensionUpper) = true;
        else if (shortChar.Case == LetterCase::Lower)
            (inStem ? stemLower : extensionLower) = true;
    }
    cost.TrailingDotOrSpace = !name.empty() && (name.back() == '.' || name.back() == ' ');
    cost.ShortNameFits = fits && dots <= 1 && stem >= 1 && stem <= 8 && extension <= 3
        && (dots == 0 || extension > 0) && !(stemUpper && stemLower)
        && !(extensionUpper && extensionLower);
    hash = folded.Done();
    return cost;
}

NameCost CostAndHash(std::string_view name, uint64_t &hash)
{
    NameCost cost;
    return AsciiCostAndHash(name, cost, hash) ? cost : GeneralCostAndHash(name, hash);
}

} // namespace

NameCost CostOfName(std::string_view name)
{
    uint64_t hash = 0;
    return CostAndHash(name, hash);
}

NameCost CostOfNameByGeneralPath(std::string_view name)
{
    uint64_t hash = 0;
    return GeneralCostAndHash(name, hash);
}

void FoldName(std::string_view name, std::string &folded)
{
    folded.clear();
    for (size_t at = 0; at < name.size();) {
        char32_t c = 0;
        if (!NextCharacter(name, at, c)) {
            // Kept byte for byte: such names are never copied, only told apart.
            folded.push_back(name[at++]);
            continue;
        }
        AppendUtf8(folded, UpperOf(c));
    }
}

void CopyFamilyFigures::Merge(const CopyFamilyFigures &other)
{
    for (size_t i = 0; i < FileClusters.size(); ++i) {
        FileClusters[i] += other.FileClusters[i];
        FolderClusters[i] += other.FolderClusters[i];
    }
    FileBytes += other.FileBytes;
}

void CopyFigures::Merge(const CopyFigures &other)
{
    Fat.Merge(other.Fat);
    ExFat.Merge(other.ExFat);
    LinkedCopies += other.LinkedCopies;
    CannotCopy.Append(other.CannotCopy);
}

void CopyFigures::Finish()
{
    CannotCopy.Sort();
}

namespace {

// Eight bytes of a text from a place, big end first and padded with zeros.
uint64_t BigEndianAt(std::string_view text, size_t at)
{
    if (at + 8 <= text.size()) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value = value << 8 | (at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U);
    return value;
}

} // namespace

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
    item.At = (uint64_t(m_texts.size() - 1) << TextShift) | text.size();
    item.Length = static_cast<uint32_t>(folder.size() + 1 + name.size());
    item.Reason = reason;
    item.OnFat = onFat;
    item.OnExFat = onExFat;
    text.append(folder).append(1, '/').append(name);
    if (m_keysFrom) {
        const std::string_view path = PathOf(item);
        item.KeyHigh = BigEndianAt(path, *m_keysFrom);
        item.KeyLow = BigEndianAt(path, *m_keysFrom + 8);
    }
    m_items.push_back(item);
}

void UncopyableList::KeysFrom(size_t sharedBytes)
{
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
    if (m_items.empty() && m_texts.empty())
        m_keysFrom = other.m_keysFrom;
    else if (m_keysFrom != other.m_keysFrom)
        m_keysFrom.reset();
    const uint64_t base = uint64_t(m_texts.size()) << TextShift;
    for (std::string &text : other.m_texts)
        m_texts.push_back(std::move(text));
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
        const std::string_view left = PathOf(a);
        const std::string_view right = PathOf(b);
        return left.substr(std::min(rest, left.size()))
            < right.substr(std::min(rest, right.size()));
    });
}

void UncopyableList::KeepLostOn(bool fat)
{
    std::erase_if(m_items, [fat](const Item &item) { return !(fat ? item.OnFat : item.OnExFat); });
}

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

CopyGatherer::CopyGatherer(std::string root)
    : m_root(std::move(root))
{
    // Every path listed starts with the root's.
    m_figures.CannotCopy.KeysFrom(m_root.size());
}

CopyFigures CopyGatherer::TakeFigures()
{
    SettleOnes();
    return std::move(m_figures);
}

CopyFigures CopyGatherer::Combine(const std::vector<CopyGatherer *> &parts)
{
    CopyFigures figures;
    size_t entries = 0;
    for (const CopyGatherer *part : parts)
        entries += part->m_figures.CannotCopy.size();
    figures.CannotCopy.Reserve(entries);
    for (CopyGatherer *part : parts) {
        part->SettleOnes();
        CopyFigures &taken = part->m_figures;
        figures.Fat.Merge(taken.Fat);
        figures.ExFat.Merge(taken.ExFat);
        figures.LinkedCopies += taken.LinkedCopies;
        figures.CannotCopy.Append(std::move(taken.CannotCopy));
        taken = {};
    }
    figures.Finish();
    return figures;
}

void CopyGatherer::Push(std::string_view name, bool onFat, bool onExFat)
{
    if (m_depth == m_levels.size())
        m_levels.emplace_back();
    Level &level = m_levels[m_depth++];
    if (m_depth > 1)
        m_path.push_back('/');
    m_path.append(name);
    level.PathLength = m_path.size();
    level.FatEntries = 0;
    level.ExFatEntries = 0;
    level.OnFat = onFat;
    level.OnExFat = onExFat;
    level.Children.clear();
    level.Names.clear();
}

void CopyGatherer::DirectoryOpened(std::string_view name)
{
    if (m_depth > 0) {
        Level &parent = m_levels[m_depth - 1];
        const bool parentOnFat = parent.OnFat;
        const bool parentOnExFat = parent.OnExFat;
        AddChild(m_depth - 1, name, ChildKind::Folder, 0);
        const NameVerdict verdict = VerdictOf(CostOfName(name));
        Push(
            name, parentOnFat && !verdict.Both && !verdict.FatOnly, parentOnExFat && !verdict.Both);
        return;
    }
    // The first folder of a walk: the root, or a folder below it whose path decides whether
    // an ancestor already keeps it from the copy.
    bool onFat = true;
    bool onExFat = true;
    if (name.size() > m_root.size() && name.starts_with(m_root)
        && (m_root.empty() || m_root.back() == '/' || name[m_root.size()] == '/')) {
        std::string_view below = name.substr(m_root.size());
        while (!below.empty()) {
            const size_t start = below.find_first_not_of('/');
            if (start == std::string_view::npos)
                break;
            below.remove_prefix(start);
            const size_t end = std::min(below.find('/'), below.size());
            const NameVerdict verdict = VerdictOf(CostOfName(below.substr(0, end)));
            onFat = onFat && !verdict.Both && !verdict.FatOnly;
            onExFat = onExFat && !verdict.Both;
            below.remove_prefix(end);
        }
    }
    Push(name, onFat, onExFat);
}

void CopyGatherer::DirectoryHandedOff(size_t level, std::string_view path)
{
    if (level >= m_depth)
        return;
    const size_t slash = path.find_last_of('/');
    AddChild(level, slash == std::string_view::npos ? path : path.substr(slash + 1),
        ChildKind::Folder, 0);
}

void CopyGatherer::FileFound(std::string_view name, int64_t size)
{
    if (m_depth > 0)
        AddChild(m_depth - 1, name, ChildKind::File, size);
}

void CopyGatherer::LinkedNameFound(std::string_view name, int64_t size)
{
    if (m_depth == 0)
        return;
    ++m_figures.LinkedCopies;
    AddChild(m_depth - 1, name, ChildKind::File, size);
}

void CopyGatherer::SpecialFound(std::string_view name, SpecialKind kind)
{
    if (m_depth == 0)
        return;
    const Level &level = m_levels[m_depth - 1];
    CopyBlock reason = CopyBlock::Device;
    switch (kind) {
    case SpecialKind::SymbolicLink:
        reason = CopyBlock::SymbolicLink;
        break;
    case SpecialKind::Fifo:
        reason = CopyBlock::Fifo;
        break;
    case SpecialKind::Socket:
        reason = CopyBlock::Socket;
        break;
    case SpecialKind::Device:
        break;
    }
    if (level.OnFat || level.OnExFat)
        List(m_depth - 1, name, reason, level.OnFat, level.OnExFat);
}

void CopyGatherer::AddFileClusters(int64_t size, bool onFat, bool onExFat, int sign)
{
    if (onFat)
        m_figures.Fat.FileBytes += sign * size;
    if (onExFat)
        m_figures.ExFat.FileBytes += sign * size;
    if (size <= 0)
        return;
    // The clusters at the smallest size, halved (rounding up) at each larger one, up to the size
    // from which the file takes one cluster, which m_onesFrom counts.
    uint64_t clusters = (static_cast<uint64_t>(size - 1) >> CopyClusterShiftFirst) + 1;
    size_t i = 0;
    constexpr auto count = static_cast<size_t>(CopyClusterSizeCount);
    if (onFat && onExFat && sign > 0) {
        // The common case: a file that both families take, added once for both.
        for (; i < count && clusters > 1; ++i, clusters = (clusters + 1) >> 1)
            m_bothClusters[i] += static_cast<int64_t>(clusters);
    } else {
        for (; i < count && clusters > 1; ++i, clusters = (clusters + 1) >> 1) {
            const auto signedClusters = sign * static_cast<int64_t>(clusters);
            if (onFat)
                m_figures.Fat.FileClusters[i] += signedClusters;
            if (onExFat)
                m_figures.ExFat.FileClusters[i] += signedClusters;
        }
    }
    if (i < count) {
        if (onFat)
            m_onesFrom[0][i] += sign;
        if (onExFat)
            m_onesFrom[1][i] += sign;
    }
}

void CopyGatherer::SettleOnes() const
{
    for (size_t family = 0; family < m_onesFrom.size(); ++family) {
        CopyClusterSums &clusters =
            family == 0 ? m_figures.Fat.FileClusters : m_figures.ExFat.FileClusters;
        int64_t ones = 0;
        for (size_t i = 0; i < clusters.size(); ++i) {
            ones += m_onesFrom[family][i];
            clusters[i] += ones + m_bothClusters[i];
        }
        m_onesFrom[family] = {};
    }
    m_bothClusters = {};
}

void CopyGatherer::List(
    size_t level, std::string_view name, CopyBlock reason, bool onFat, bool onExFat)
{
    m_figures.CannotCopy.Add(std::string_view(m_path).substr(0, m_levels[level].PathLength), name,
        reason, onFat, onExFat);
}

void CopyGatherer::AddChild(size_t index, std::string_view name, ChildKind kind, int64_t size)
{
    Level &level = m_levels[index];
    if (!level.OnFat && !level.OnExFat)
        return;
    uint64_t hash = 0;
    const NameCost cost = CostAndHash(name, hash);
    NameVerdict verdict = VerdictOf(cost);
    if (!verdict.Both && !verdict.FatOnly && kind == ChildKind::File && size > FatFileLimit)
        verdict.FatOnly = CopyBlock::FileTooLarge;
    const bool onFat = level.OnFat && !verdict.Both && !verdict.FatOnly;
    const bool onExFat = level.OnExFat && !verdict.Both;
    if (verdict.Both || (verdict.FatOnly && level.OnFat))
        List(index, name, verdict.Both ? *verdict.Both : *verdict.FatOnly, level.OnFat && !onFat,
            level.OnExFat && !onExFat);
    if (!onFat && !onExFat)
        return;

    Child child;
    child.NameAt = static_cast<uint32_t>(level.Names.size());
    child.NameLength = static_cast<uint32_t>(name.size());
    level.Names.append(name);
    child.Hash = hash;
    child.Size = size;
    child.Kind = kind;
    child.OnFat = onFat;
    child.OnExFat = onExFat;
    child.FatEntries = static_cast<uint16_t>(
        1 + (cost.ShortNameFits ? 0 : CeilDiv(static_cast<int64_t>(cost.Characters), 13)));
    child.ExFatEntries =
        static_cast<uint16_t>(2 + CeilDiv(static_cast<int64_t>(cost.Utf16Units), 15));
    if (onFat)
        level.FatEntries += child.FatEntries;
    if (onExFat)
        level.ExFatEntries += child.ExFatEntries;
    if (kind == ChildKind::File)
        AddFileClusters(size, onFat, onExFat, 1);
    level.Children.push_back(child);
}

bool CopyGatherer::HashesRepeat(const Level &level)
{
    // An open-addressed set of the hashes, twice as large as the folder at least; a hash of
    // zero stands for an empty slot and is kept apart.
    size_t slots = 16;
    while (slots < 2 * level.Children.size())
        slots *= 2;
    m_seen.assign(slots, 0);
    bool zero = false;
    for (const Child &child : level.Children) {
        if (child.Hash == 0) {
            if (zero)
                return true;
            zero = true;
            continue;
        }
        for (size_t at = child.Hash & (slots - 1);; at = (at + 1) & (slots - 1)) {
            if (m_seen[at] == 0) {
                m_seen[at] = child.Hash;
                break;
            }
            if (m_seen[at] == child.Hash)
                return true;
        }
    }
    return false;
}

void CopyGatherer::SettleTwins(Level &level, size_t index)
{
    if (!HashesRepeat(level))
        return;
    m_order.resize(level.Children.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<uint32_t>(i);
    const auto nameOf = [&level](const Child &child) {
        return std::string_view(level.Names).substr(child.NameAt, child.NameLength);
    };
    // Names of one hash are folded only to tell a true twin from a collision.
    const auto sameFold = [&](const Child &a, const Child &b) {
        FoldName(nameOf(a), m_folded);
        FoldName(nameOf(b), m_twinFolded);
        return m_folded == m_twinFolded;
    };
    // By hash, then by walk order, so that the first name met of a group comes first.
    std::sort(m_order.begin(), m_order.end(), [&level](uint32_t a, uint32_t b) {
        const Child &x = level.Children[a];
        const Child &y = level.Children[b];
        return x.Hash != y.Hash ? x.Hash < y.Hash : a < b;
    });
    for (size_t start = 0; start < m_order.size();) {
        size_t end = start + 1;
        while (end < m_order.size()
            && level.Children[m_order[end]].Hash == level.Children[m_order[start]].Hash)
            ++end;
        for (size_t i = start + 1; i < end; ++i) {
            Child &twin = level.Children[m_order[i]];
            // The first earlier name of the same fold that each family keeps.
            bool fatKept = false;
            bool exFatKept = false;
            for (size_t j = start; j < i; ++j) {
                const Child &earlier = level.Children[m_order[j]];
                if (!sameFold(earlier, twin))
                    continue;
                fatKept = fatKept || earlier.OnFat;
                exFatKept = exFatKept || earlier.OnExFat;
            }
            const bool lostOnFat = twin.OnFat && fatKept;
            const bool lostOnExFat = twin.OnExFat && exFatKept;
            if (!lostOnFat && !lostOnExFat)
                continue;
            if (lostOnFat)
                level.FatEntries -= twin.FatEntries;
            if (lostOnExFat)
                level.ExFatEntries -= twin.ExFatEntries;
            if (twin.Kind == ChildKind::File)
                AddFileClusters(twin.Size, lostOnFat, lostOnExFat, -1);
            twin.OnFat = twin.OnFat && !lostOnFat;
            twin.OnExFat = twin.OnExFat && !lostOnExFat;
            List(index, nameOf(twin), CopyBlock::CaseTwin, lostOnFat, lostOnExFat);
        }
        start = end;
    }
}

void CopyGatherer::DirectoryLeft()
{
    if (m_depth == 0)
        return;
    const size_t index = m_depth - 1;
    Level &level = m_levels[index];
    if (level.Children.size() > 1)
        SettleTwins(level, index);
    for (int i = 0; i < CopyClusterSizeCount; ++i) {
        const int64_t cluster = int64_t(1) << (i + CopyClusterShiftFirst);
        const auto slot = static_cast<size_t>(i);
        // "." and ".." come first in every FAT folder but the root.
        if (level.OnFat)
            m_figures.Fat.FolderClusters[slot] +=
                std::max<int64_t>(1, CeilDiv(EntryBytes * (2 + level.FatEntries), cluster));
        if (level.OnExFat)
            m_figures.ExFat.FolderClusters[slot] +=
                std::max<int64_t>(1, CeilDiv(EntryBytes * level.ExFatEntries, cluster));
    }
    --m_depth;
    m_path.resize(m_depth > 0 ? m_levels[m_depth - 1].PathLength : 0);
}

bool CopyClusterSizeKnown(int64_t clusterSize)
{
    return clusterSize >= (int64_t(1) << CopyClusterShiftFirst)
        && clusterSize <= (int64_t(1) << CopyClusterShiftLast)
        && std::has_single_bit(static_cast<uint64_t>(clusterSize));
}

bool ClusterSizeAllowed(CopyFormat format, int64_t clusterSize)
{
    return CopyClusterSizeKnown(clusterSize) && (!IsFat(format) || clusterSize <= 65536);
}

CopyAnswer AnswerCopy(CopyFigures &&figures, const CopyTarget &target)
{
    UncopyableList entries = std::move(figures.CannotCopy);
    CopyAnswer answer = AnswerCopy(figures, target);
    entries.KeepLostOn(IsFat(target.Format));
    answer.CannotCopy = std::move(entries);
    return answer;
}

CopyAnswer AnswerCopy(const CopyFigures &figures, const CopyTarget &target)
{
    CopyAnswer answer;
    answer.Format = target.Format;
    answer.ClusterSize = target.ClusterSize;
    if (!ClusterSizeAllowed(target.Format, target.ClusterSize))
        return answer;
    const bool fat = IsFat(target.Format);
    const CopyFamilyFigures &family = fat ? figures.Fat : figures.ExFat;
    const auto slot = static_cast<size_t>(ShiftOf(target.ClusterSize));
    answer.FileClusters = family.FileClusters[slot];
    answer.FolderClusters = family.FolderClusters[slot];
    answer.Clusters = answer.FileClusters + answer.FolderClusters;
    answer.Bytes = answer.Clusters * target.ClusterSize;
    answer.FileBytes = family.FileBytes;
    answer.Free = target.Free;
    if (target.Free)
        answer.Fits = answer.Bytes <= *target.Free;
    answer.LinkedCopies = figures.LinkedCopies;
    answer.CannotCopy = figures.CannotCopy;
    answer.CannotCopy.KeepLostOn(fat);
    return answer;
}

namespace {

// The cluster counts each FAT type allows.
bool FatClusterCountFits(CopyFormat format, int64_t clusters)
{
    switch (format) {
    case CopyFormat::Fat12:
        return clusters >= 1 && clusters < 4085;
    case CopyFormat::Fat16:
        return clusters >= 4085 && clusters <= 65524;
    case CopyFormat::Fat32:
        return clusters >= 65525 && clusters <= 268435444;
    case CopyFormat::ExFat:
        break;
    }
    return false;
}

// The data clusters of mkfs.fat's layout: the total cut to whole tracks of the geometry it assumes
// for an image; past 4 MiB the reserved sectors, the FATs and the root aligned to whole clusters;
// the smallest FAT that maps the clusters left. Nothing when no cluster is left.
std::optional<int64_t> FatDataClusters(CopyFormat format, int64_t volumeBytes, int64_t clusterSize)
{
    const int64_t sectors = volumeBytes / SectorBytes;
    const int64_t perTrack = sectors <= 4096 ? 16 : sectors <= 524288 ? 32 : 63;
    const int64_t total = sectors / perTrack * perTrack;
    const int64_t perCluster = clusterSize / SectorBytes;
    const bool aligned = sectors > 8192;
    const bool fat32 = format == CopyFormat::Fat32;
    int64_t reserved = fat32 ? 32 : 1;
    // 512 root entries on FAT12 and FAT16.
    int64_t root = fat32 ? 0 : 32;
    const int64_t step = aligned ? perCluster : 1;
    if (aligned) {
        reserved = RoundUp(reserved, perCluster);
        root = RoundUp(root, perCluster);
    }
    const int64_t bits = format == CopyFormat::Fat12 ? 12 : format == CopyFormat::Fat16 ? 16 : 32;
    const int64_t rest = total - reserved - root;
    if (rest <= 0)
        return std::nullopt;
    // The FAT grows with the clusters it maps and they shrink as it grows: start a step below
    // the balance of the two and take the first size that maps them all.
    const int64_t balance =
        (rest + 2 * perCluster) * bits / (SectorBytes * 8 * perCluster + 2 * bits);
    for (int64_t fatSectors = std::max(step, (balance / step - 1) * step);; fatSectors += step) {
        const int64_t clusters = (rest - 2 * fatSectors) / perCluster;
        if (clusters <= 0)
            return std::nullopt;
        if ((clusters + 2) * bits <= fatSectors * SectorBytes * 8)
            return clusters;
    }
}

std::optional<FreshVolume> FatVolume(CopyFormat format, int64_t volumeBytes, int64_t clusterSize)
{
    const auto clusters = FatDataClusters(format, volumeBytes, clusterSize);
    if (!clusters || !FatClusterCountFits(format, *clusters))
        return std::nullopt;
    FreshVolume volume;
    volume.ClusterSize = clusterSize;
    volume.DataClusters = *clusters;
    // The FAT32 root is a cluster of the data area.
    volume.FreeClusters = *clusters - (format == CopyFormat::Fat32 ? 1 : 0);
    return volume;
}

// mkfs.exfat's layout: the FAT at 1 MiB, sized for every cluster of the volume and rounded to
// whole clusters; the cluster heap at the next MiB; the allocation bitmap, the up-case table
// and the root take the heap's first clusters.
std::optional<FreshVolume> ExFatVolume(int64_t volumeBytes, int64_t clusterSize)
{
    constexpr int64_t FatOffset = 2048;
    constexpr int64_t UpcaseBytes = 5836;
    constexpr int64_t MaxClusters = 0xFFFFFFF5;
    const int64_t sectors = volumeBytes / SectorBytes;
    const int64_t perCluster = clusterSize / SectorBytes;
    const int64_t fatSectors =
        RoundUp(CeilDiv(CeilDiv(sectors, perCluster) * 4, SectorBytes), perCluster);
    const int64_t heap = RoundUp(FatOffset + fatSectors, FatOffset);
    const int64_t clusters = (sectors - heap) / perCluster;
    if (clusters <= 0 || clusters > MaxClusters)
        return std::nullopt;
    const int64_t used =
        CeilDiv(CeilDiv(clusters, 8), clusterSize) + CeilDiv(UpcaseBytes, clusterSize) + 1;
    if (clusters <= used)
        return std::nullopt;
    FreshVolume volume;
    volume.ClusterSize = clusterSize;
    volume.DataClusters = clusters;
    volume.FreeClusters = clusters - used;
    return volume;
}

} // namespace

std::optional<FreshVolume> FormatVolume(CopyFormat format, int64_t volumeBytes, int64_t clusterSize)
{
    if (volumeBytes <= 0 || !ClusterSizeAllowed(format, clusterSize))
        return std::nullopt;
    if (IsFat(format))
        return FatVolume(format, volumeBytes, clusterSize);
    return ExFatVolume(volumeBytes, clusterSize);
}

int64_t DefaultClusterSize(CopyFormat format, int64_t volumeBytes)
{
    constexpr int64_t MiB = int64_t(1) << 20;
    constexpr int64_t GiB = int64_t(1) << 30;
    int64_t cluster = 0;
    switch (format) {
    case CopyFormat::ExFat:
        cluster = volumeBytes <= 256 * MiB ? 4096 : volumeBytes <= 32 * GiB ? 32768 : 131072;
        return FormatVolume(format, volumeBytes, cluster) ? cluster : 0;
    case CopyFormat::Fat32:
        cluster = volumeBytes <= 260 * MiB ? 512
            : volumeBytes <= 8 * GiB       ? 4096
            : volumeBytes <= 16 * GiB      ? 8192
            : volumeBytes <= 32 * GiB      ? 16384
                                           : 32768;
        return FormatVolume(format, volumeBytes, cluster) ? cluster : 0;
    case CopyFormat::Fat12:
    case CopyFormat::Fat16:
        break;
    }
    // From 2 KiB up, the first size whose cluster count the type can hold.
    const int64_t most = format == CopyFormat::Fat12 ? 4084 : 65524;
    for (cluster = 2048; cluster <= 65536; cluster *= 2) {
        const auto clusters = FatDataClusters(format, volumeBytes, cluster);
        if (!clusters)
            return 0;
        if (*clusters <= most)
            return FatClusterCountFits(format, *clusters) ? cluster : 0;
    }
    return 0;
}

std::vector<ClusterChoice> RecommendClusters(
    const CopyFigures &figures, CopyFormat format, int64_t volumeBytes)
{
    std::vector<ClusterChoice> choices;
    const int64_t preset = DefaultClusterSize(format, volumeBytes);
    for (int shift = CopyClusterShiftFirst; shift <= CopyClusterShiftLast; ++shift) {
        const int64_t cluster = int64_t(1) << shift;
        const auto volume = FormatVolume(format, volumeBytes, cluster);
        if (!volume)
            continue;
        const CopyAnswer answer = AnswerCopy(figures, {format, cluster, volume->FreeBytes()});
        ClusterChoice choice;
        choice.ClusterSize = cluster;
        choice.Bytes = answer.Bytes;
        choice.Free = volume->FreeBytes();
        choice.Left = answer.Margin();
        choice.Slack = answer.Slack();
        choice.Fits = answer.Fits.value_or(false);
        choice.Default = cluster == preset;
        choices.push_back(choice);
    }
    const auto best = std::max_element(choices.begin(), choices.end(),
        [](const ClusterChoice &a, const ClusterChoice &b) { return a.Left < b.Left; });
    if (best != choices.end())
        best->Best = true;
    return choices;
}

} // namespace movra
