#pragma once

#include "core/copyformat.h"
#include "core/uncopyable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movra {

// What one name is worth to the formats.
struct NameCost
{
    bool ValidUtf8 = true;
    bool ForbiddenCharacter = false;
    // The name ends in a dot or a space, which mcopy treats apart (MtoolsFatName).
    bool TrailingDotOrSpace = false;
    // Length in UTF-16 units and in characters.
    size_t Utf16Units = 0;
    size_t Characters = 0;
    // The name is stored in a FAT short entry alone.
    bool ShortNameFits = false;
};

// The cost of a name. FAT's short names follow mtools: a name fits when it has a stem of one to
// eight characters and at most one dot with an extension of up to three after it (or none:
// mcopy writes "notes." as NOTES), neither the
// stem nor the extension mixes upper and lower case, and every character is a letter or digit
// of code page 850 (whose upper case the code page holds too) or one of ! # $ % & ( ) - @ ^ _ `
// { } ~. A name with a space, a leading dot, or one of + , ; = [ ] ' needs long entries. Long
// entries hold 13 characters each, a character outside the BMP counted once as mtools does.
NameCost CostOfName(std::string_view name);
// The same by the path for any name, which CostOfName leaves for names of ASCII alone; for
// checking that shortcut against it.
NameCost CostOfNameByGeneralPath(std::string_view name);

// Whose rule of case a name is folded by.
enum class CopyFamily { Fat, ExFat };

// The name folded for comparison without case, as the family's writer compares names: on FAT
// as mcopy does, by the short name it writes for a name that takes a short entry alone and by
// each character's simple lower case otherwise (FatFoldName); on exFAT by the up-case table
// that mkfs.exfat writes, which leaves some letters of later Unicode as they are (ſ, ı, ǅ).
void FoldName(std::string_view name, std::string &folded, CopyFamily family = CopyFamily::Fat);

// The cost of the name and, in the same pass, hashes of the name as FoldName folds it for FAT
// and for exFAT, so that a folder's names are told apart without case by their hashes first.
NameCost CostAndHash(std::string_view name, uint64_t &hash, uint64_t &exFatHash);

// Entries a name of that cost takes in a FAT folder, as mcopy writes it: a short entry and, for
// a name that is no short name, one long entry per 13 characters.
int64_t FatEntriesOf(const NameCost &cost);
// Entries a name of that cost takes in an exFAT folder: a file and a stream entry and one name
// entry per 15 UTF-16 units.
int64_t ExFatEntriesOf(const NameCost &cost);

// What mcopy makes on FAT of a name that ends in a space or a dot or names a DOS device, where
// that differs from the name as it stands (Applies).
struct FatNameRule
{
    bool Applies = false;
    // Why mcopy writes nothing of it.
    std::optional<CopyBlock> Lost;
    // Entries it takes in its folder.
    int64_t Entries = 0;
    // The name mcopy compares with the other names of the folder (a view into the name).
    std::string_view ClashName;
};
// mcopy drops the spaces that end a name ("notes " is written NOTES) and writes nothing of a
// name of dots and spaces alone; it keeps a dot that ends a long name, but a name of one dot
// at its end and a short stem is the stem ("notes." is NOTES, the same name as "notes"). It
// writes nothing of a DOS device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any
// case) and gives such a stem with an extension a long entry and a short name of its own
// ("con.txt" becomes CON~1.TXT).
FatNameRule MtoolsFatName(std::string_view name, const NameCost &cost);
// Whether MtoolsFatName may apply: a cheap test of the name's last byte and first letters.
bool MtoolsFatNameMayApply(std::string_view name);

// The reason first in line when a name cannot be copied to either family, or to FAT alone.
struct NameVerdict
{
    std::optional<CopyBlock> Both;
    std::optional<CopyBlock> FatOnly;
};

// The reason, if any, that a name of that cost cannot be copied.
NameVerdict VerdictOf(const NameCost &cost);

} // namespace movra
