#include "core/copynames.h"

#include "core/shortchars.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

namespace movra {

namespace {

constexpr size_t MaxNameUnits = 255;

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

ShortChar ShortCharOf(char32_t c)
{
    if (c < 0x80) {
        const uint8_t traits = AsciiTraits[c];
        return {(traits & InShortName) != 0,
            (traits & UpperLetter)       ? LetterCase::Upper
                : (traits & LowerLetter) ? LetterCase::Lower
                                         : LetterCase::None};
    }
    return MtoolsShortChar(c);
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

// A character as mcopy compares long names: by its simple lower case (σ and ς stay apart, Ω
// and ω meet, the Kelvin sign meets k), the letters of ASCII written upper so that a name of
// ASCII alone folds as on exFAT.
char32_t FatFoldOf(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
    if (c > 0xFFFF)
        return c;
    const locale_t locale = UnicodeLocale();
    const char32_t lower =
        locale ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale)) : c;
    return lower >= 'a' && lower <= 'z' ? lower - ('a' - 'A') : lower;
}

// The characters that the up-case table mkfs.exfat writes leaves as they are, where the C
// library's upper case changes them (the table follows an older Unicode), by ranges.
constexpr std::pair<char16_t, char16_t> ExFatTableKeeps[] = {{0x00B5, 0x00B5}, {0x0131, 0x0131},
    {0x017F, 0x017F}, {0x01C5, 0x01C5}, {0x01C8, 0x01C8}, {0x01CB, 0x01CB}, {0x01F2, 0x01F2},
    {0x023F, 0x0240}, {0x0250, 0x0252}, {0x025C, 0x025C}, {0x0261, 0x0261}, {0x0265, 0x0266},
    {0x026A, 0x026A}, {0x026C, 0x026C}, {0x0271, 0x0271}, {0x0282, 0x0282}, {0x0287, 0x0287},
    {0x029D, 0x029E}, {0x0345, 0x0345}, {0x0371, 0x0371}, {0x0373, 0x0373}, {0x0377, 0x0377},
    {0x03D0, 0x03D1}, {0x03D5, 0x03D7}, {0x03F0, 0x03F1}, {0x03F3, 0x03F3}, {0x03F5, 0x03F5},
    {0x0515, 0x0515}, {0x0517, 0x0517}, {0x0519, 0x0519}, {0x051B, 0x051B}, {0x051D, 0x051D},
    {0x051F, 0x051F}, {0x0521, 0x0521}, {0x0523, 0x0523}, {0x0525, 0x0525}, {0x0527, 0x0527},
    {0x0529, 0x0529}, {0x052B, 0x052B}, {0x052D, 0x052D}, {0x052F, 0x052F}, {0x10D0, 0x10FA},
    {0x10FD, 0x10FF}, {0x13F8, 0x13FD}, {0x1C80, 0x1C88}, {0x1D79, 0x1D79}, {0x1D8E, 0x1D8E},
    {0x1E9B, 0x1E9B}, {0x1EFB, 0x1EFB}, {0x1EFD, 0x1EFD}, {0x1EFF, 0x1EFF}, {0x1FBE, 0x1FBE},
    {0x1FC3, 0x1FC3}, {0x1FF3, 0x1FF3}, {0x2C5F, 0x2C5F}, {0x2C65, 0x2C66}, {0x2C73, 0x2C73},
    {0x2CEC, 0x2CEC}, {0x2CEE, 0x2CEE}, {0x2CF3, 0x2CF3}, {0x2D27, 0x2D27}, {0x2D2D, 0x2D2D},
    {0xA641, 0xA641}, {0xA643, 0xA643}, {0xA645, 0xA645}, {0xA647, 0xA647}, {0xA649, 0xA649},
    {0xA64B, 0xA64B}, {0xA64D, 0xA64D}, {0xA64F, 0xA64F}, {0xA651, 0xA651}, {0xA653, 0xA653},
    {0xA655, 0xA655}, {0xA657, 0xA657}, {0xA659, 0xA659}, {0xA65B, 0xA65B}, {0xA65D, 0xA65D},
    {0xA65F, 0xA65F}, {0xA661, 0xA661}, {0xA663, 0xA663}, {0xA665, 0xA665}, {0xA667, 0xA667},
    {0xA669, 0xA669}, {0xA66B, 0xA66B}, {0xA66D, 0xA66D}, {0xA681, 0xA681}, {0xA683, 0xA683},
    {0xA685, 0xA685}, {0xA687, 0xA687}, {0xA689, 0xA689}, {0xA68B, 0xA68B}, {0xA68D, 0xA68D},
    {0xA68F, 0xA68F}, {0xA691, 0xA691}, {0xA693, 0xA693}, {0xA695, 0xA695}, {0xA697, 0xA697},
    {0xA699, 0xA699}, {0xA69B, 0xA69B}, {0xA723, 0xA723}, {0xA725, 0xA725}, {0xA727, 0xA727},
    {0xA729, 0xA729}, {0xA72B, 0xA72B}, {0xA72D, 0xA72D}, {0xA72F, 0xA72F}, {0xA733, 0xA733},
    {0xA735, 0xA735}, {0xA737, 0xA737}, {0xA739, 0xA739}, {0xA73B, 0xA73B}, {0xA73D, 0xA73D},
    {0xA73F, 0xA73F}, {0xA741, 0xA741}, {0xA743, 0xA743}, {0xA745, 0xA745}, {0xA747, 0xA747},
    {0xA749, 0xA749}, {0xA74B, 0xA74B}, {0xA74D, 0xA74D}, {0xA74F, 0xA74F}, {0xA751, 0xA751},
    {0xA753, 0xA753}, {0xA755, 0xA755}, {0xA757, 0xA757}, {0xA759, 0xA759}, {0xA75B, 0xA75B},
    {0xA75D, 0xA75D}, {0xA75F, 0xA75F}, {0xA761, 0xA761}, {0xA763, 0xA763}, {0xA765, 0xA765},
    {0xA767, 0xA767}, {0xA769, 0xA769}, {0xA76B, 0xA76B}, {0xA76D, 0xA76D}, {0xA76F, 0xA76F},
    {0xA77A, 0xA77A}, {0xA77C, 0xA77C}, {0xA77F, 0xA77F}, {0xA781, 0xA781}, {0xA783, 0xA783},
    {0xA785, 0xA785}, {0xA787, 0xA787}, {0xA78C, 0xA78C}, {0xA791, 0xA791}, {0xA793, 0xA794},
    {0xA797, 0xA797}, {0xA799, 0xA799}, {0xA79B, 0xA79B}, {0xA79D, 0xA79D}, {0xA79F, 0xA79F},
    {0xA7A1, 0xA7A1}, {0xA7A3, 0xA7A3}, {0xA7A5, 0xA7A5}, {0xA7A7, 0xA7A7}, {0xA7A9, 0xA7A9},
    {0xA7B5, 0xA7B5}, {0xA7B7, 0xA7B7}, {0xA7B9, 0xA7B9}, {0xA7BB, 0xA7BB}, {0xA7BD, 0xA7BD},
    {0xA7BF, 0xA7BF}, {0xA7C1, 0xA7C1}, {0xA7C3, 0xA7C3}, {0xA7C8, 0xA7C8}, {0xA7CA, 0xA7CA},
    {0xA7D1, 0xA7D1}, {0xA7D7, 0xA7D7}, {0xA7D9, 0xA7D9}, {0xA7F6, 0xA7F6}, {0xAB53, 0xAB53},
    {0xAB70, 0xABBF}};

// The up-case table of mkfs.exfat, the one exFAT compares names by: the C library's simple upper
// case of the BMP, but for ExFatTableKeeps and four that the table maps elsewhere.
char32_t ExFatUpperOf(char32_t c)
{
    if (c < 0x80 || c > 0xFFFF)
        return UpperOf(c);
    switch (c) {
    case 0x23A:
        return 0x2C65;
    case 0x23E:
        return 0x2C66;
    case 0x1FCC:
        return 0x1FC3;
    case 0x1FFC:
        return 0x1FF3;
    default:
        break;
    }
    const auto range = std::upper_bound(std::begin(ExFatTableKeeps), std::end(ExFatTableKeeps),
        static_cast<char16_t>(c),
        [](char16_t value, const std::pair<char16_t, char16_t> &r) { return value < r.first; });
    if (range != std::begin(ExFatTableKeeps) && c <= std::prev(range)->second)
        return c;
    return UpperOf(c);
}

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
        && (stemEvery & InShortName) && (extension == 0 || (restEvery & InShortName))
        && !mixesCase(stemAny) && !mixesCase(restAny);
    return true;
}

// The short name mcopy writes of a name that fits one (ShortChar's test), folded as FatFoldOf
// folds: each character spelled as MtoolsShortSpelling has it, each of the stem and the
// extension cut to as many letters as it has characters; false where the stem is then nothing
// but spaces, for which mcopy writes long entries ("\u200B.txt" becomes ~1.TXT).
bool MtoolsShortNameOf(std::string_view name, std::string &folded)
{
    folded.clear();
    const size_t dot = std::min(name.find('.'), name.size());
    const auto spellPart = [&folded](std::string_view part) {
        const size_t start = folded.size();
        size_t characters = 0;
        size_t letters = 0;
        std::u16string spelled;
        for (size_t at = 0; at < part.size();) {
            char32_t c = 0;
            if (!NextCharacter(part, at, c))
                return false;
            ++characters;
            if (const auto spelling = MtoolsShortSpelling(c))
                spelled.append(*spelling);
            else
                spelled.push_back(static_cast<char16_t>(UpperOf(c)));
        }
        for (const char16_t letter : spelled) {
            if (letters++ == characters)
                break;
            AppendUtf8(folded, FatFoldOf(letter));
        }
        return folded.find_first_not_of(' ', start) != std::string::npos;
    };
    if (!spellPart(name.substr(0, dot)))
        return false;
    if (dot < name.size()) {
        const size_t stemEnd = folded.size();
        folded.push_back('.');
        if (!spellPart(name.substr(dot + 1)))
            folded.resize(stemEnd);
    }
    return true;
}

// mcopy's rule of case, by which it finds that a name is already in the folder: a name that
// takes a short entry alone is compared by the short name it writes (so ÿ meets y, € meets e,
// ſ meets s, and "€e", written EU, meets "eu"), a name with long entries by its long name folded
// by FatFoldOf; both folds meet where a long name folds to another's short name ("yY" and "ÿy").
void FatFoldName(std::string_view name, bool shortOnly, std::string &folded)
{
    if (shortOnly && MtoolsShortNameOf(name, folded))
        return;
    folded.clear();
    for (size_t at = 0; at < name.size();) {
        char32_t c = 0;
        if (!NextCharacter(name, at, c)) {
            // Kept byte for byte: such names are never copied, only told apart.
            folded.push_back(name[at++]);
            continue;
        }
        AppendUtf8(folded, FatFoldOf(c));
    }
}

// The cost of the name and, in the same pass, the hash of the name as FoldName folds it, by the
// general path that every name can take.
NameCost GeneralCostAndHash(std::string_view name, uint64_t &hash, uint64_t &exFatHash)
{
    NameCost cost;
    FoldedHash folded;
    FoldedHash exFatFolded;
    std::string key;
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
            const auto upper =
                static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
            exFatFolded.Byte(upper);
        } else if (NextCharacter(name, at, c)) {
            char upper[4];
            const size_t length = EncodeUtf8(ExFatUpperOf(c), upper);
            for (size_t i = 0; i < length; ++i)
                exFatFolded.Byte(static_cast<unsigned char>(upper[i]));
        } else {
            cost.ValidUtf8 = false;
            FatFoldName(name, false, key);
            for (const char byte : key)
                folded.Byte(static_cast<unsigned char>(byte));
            hash = folded.Done();
            exFatHash = exFatFolded.Done();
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
        && !(stemUpper && stemLower) && !(extensionUpper && extensionLower);
    if (cost.ShortNameFits && !MtoolsShortNameOf(name, key))
        cost.ShortNameFits = false;
    FatFoldName(name, cost.ShortNameFits, key);
    for (const char byte : key)
        folded.Byte(static_cast<unsigned char>(byte));
    hash = folded.Done();
    exFatHash = exFatFolded.Done();
    return cost;
}

} // namespace

NameCost CostAndHash(std::string_view name, uint64_t &hash, uint64_t &exFatHash)
{
    NameCost cost;
    if (AsciiCostAndHash(name, cost, hash)) {
        exFatHash = hash;
        return cost;
    }
    return GeneralCostAndHash(name, hash, exFatHash);
}

NameVerdict VerdictOf(const NameCost &cost)
{
    NameVerdict verdict;
    if (!cost.ValidUtf8)
        verdict.Both = CopyBlock::NotUtf8;
    else if (cost.ForbiddenCharacter)
        verdict.Both = CopyBlock::ForbiddenCharacter;
    else if (cost.Utf16Units > MaxNameUnits)
        verdict.Both = CopyBlock::NameTooLong;
    return verdict;
}

int64_t FatEntriesOf(const NameCost &cost)
{
    return 1 + (cost.ShortNameFits ? 0 : CeilDiv(static_cast<int64_t>(cost.Characters), 13));
}

int64_t ExFatEntriesOf(const NameCost &cost)
{
    return 2 + CeilDiv(static_cast<int64_t>(cost.Utf16Units), 15);
}

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case.
bool IsDeviceStem(std::string_view stem)
{
    if (stem.size() != 3 && stem.size() != 4)
        return false;
    std::string lower;
    for (const char c : stem)
        lower.push_back(LowerAscii(c));
    if (lower.size() == 3)
        return lower == "con" || lower == "prn" || lower == "aux" || lower == "nul";
    return (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '1'
        && lower[3] <= '9';
}

} // namespace

bool MtoolsFatNameMayApply(std::string_view name)
{
    if (name.empty())
        return false;
    if (name.back() == ' ' || name.back() == '.')
        return true;
    const char first = LowerAscii(name.front());
    return name.size() >= 3
        && (first == 'c' || first == 'p' || first == 'a' || first == 'n' || first == 'l')
        && (name.size() < 4 || name[3] == '.' || name.size() == 4 || name[4] == '.');
}

FatNameRule MtoolsFatName(std::string_view name, const NameCost &cost)
{
    FatNameRule rule;
    if (!MtoolsFatNameMayApply(name))
        return rule;
    const size_t kept = name.find_last_not_of(' ');
    const std::string_view stored = name.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
    if (stored.find_first_not_of(". ") == std::string_view::npos) {
        rule.Applies = true;
        rule.Lost = CopyBlock::DotsAndSpacesOnly;
        return rule;
    }
    const size_t dot = stored.find('.');
    const bool device = IsDeviceStem(stored.substr(0, dot));
    if (device && dot == std::string_view::npos) {
        rule.Applies = true;
        rule.Lost = CopyBlock::DeviceName;
        return rule;
    }
    const bool oneDotAtEnd = dot == stored.size() - 1;
    if (!device && stored.size() == name.size() && !oneDotAtEnd)
        return rule;
    rule.Applies = true;
    const NameCost storedCost = stored.size() == name.size() ? cost : CostOfName(stored);
    rule.Entries = device ? 1 + CeilDiv(static_cast<int64_t>(storedCost.Characters), 13)
                          : FatEntriesOf(storedCost);
    rule.ClashName = oneDotAtEnd ? stored.substr(0, dot) : stored;
    return rule;
}

NameCost CostOfName(std::string_view name)
{
    uint64_t hash = 0;
    return CostAndHash(name, hash, hash);
}

NameCost CostOfNameByGeneralPath(std::string_view name)
{
    uint64_t hash = 0;
    return GeneralCostAndHash(name, hash, hash);
}

void FoldName(std::string_view name, std::string &folded, CopyFamily family)
{
    if (family == CopyFamily::Fat) {
        FatFoldName(name, CostOfName(name).ShortNameFits, folded);
        return;
    }
    folded.clear();
    for (size_t at = 0; at < name.size();) {
        char32_t c = 0;
        if (!NextCharacter(name, at, c)) {
            // Kept byte for byte: such names are never copied, only told apart.
            folded.push_back(name[at++]);
            continue;
        }
        AppendUtf8(folded, ExFatUpperOf(c));
    }
}

} // namespace movra
