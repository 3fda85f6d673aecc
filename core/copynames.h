#pragma once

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
    bool TrailingDotOrSpace = false;
    // Length in UTF-16 units and in characters.
    size_t Utf16Units = 0;
    size_t Characters = 0;
    // The name is stored in a FAT short entry alone.
    bool ShortNameFits = false;
};

// The cost of a name. FAT's short names follow mtools: a name fits when it has a stem of one to
// eight characters and at most one dot with an extension of up to three after it, neither the
// stem nor the extension mixes upper and lower case, and every character is a letter or digit
// of code page 850 (whose upper case the code page holds too) or one of ! # $ % & ( ) - @ ^ _ `
// { } ~. A name with a space, a leading dot, or one of + , ; = [ ] ' needs long entries. Long
// entries hold 13 characters each, a character outside the BMP counted once as mtools does.
NameCost CostOfName(std::string_view name);
// The same by the path for any name, which CostOfName leaves for names of ASCII alone; for
// checking that shortcut against it.
NameCost CostOfNameByGeneralPath(std::string_view name);

// The name folded for comparison without case, as the formats compare names: each character's
// simple upper case.
void FoldName(std::string_view name, std::string &folded);

// The cost of the name and, in the same pass, a hash of the name as FoldName folds it, so that
// a folder's names are told apart without case by their hashes first.
NameCost CostAndHash(std::string_view name, uint64_t &hash);

// The reason first in line when a name cannot be copied to either family, or to FAT alone.
struct NameVerdict
{
    std::optional<CopyBlock> Both;
    std::optional<CopyBlock> FatOnly;
};

// The reason, if any, that a name of that cost cannot be copied.
NameVerdict VerdictOf(const NameCost &cost);

} // namespace movra
