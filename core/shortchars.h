#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace movra {

enum class LetterCase : uint8_t { None, Upper, Lower };

// How a character of a name counts towards a FAT short name: whether mcopy writes it in a short
// name (itself or a look-alike of code page 850: Ā as A, ſ as S, € as E, a combining accent as
// nothing), and its case, which a short name must not mix.
struct ShortChar
{
    bool Fits = false;
    LetterCase Case = LetterCase::None;
};

// The character beyond ASCII as mcopy writes it: read back from the short names it wrote of
// every character of the BMP between A and B and between a and b (a character whose name takes
// one entry in both has no case). Characters beyond the BMP take long entries.
ShortChar MtoolsShortChar(char32_t c);

// The letters mcopy writes in a short name for a character beyond ASCII that MtoolsShortChar
// lets in, where they are not the character's own upper case: € as EUR, Ⅻ as XII, ß as itself,
// a zero-width space as nothing, U+3000 as a space. Of a stem or an extension mcopy keeps only
// as many letters as it has characters ("x€y" is XEU), so a spelling never lengthens a name.
std::optional<std::u16string_view> MtoolsShortSpelling(char32_t c);

} // namespace movra
