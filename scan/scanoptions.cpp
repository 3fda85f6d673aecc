/*
 * Shortens a byte count to whole binary units.
 */
#include "scan/scanoptions.h"

#include <string_view>

namespace movra {

std::string SizeText(int64_t bytes)
{
    constexpr std::string_view units = "KMGTPE";
    size_t unit = 0;
    // Dividing only without remainder keeps it exact: 131072 becomes "128K", 1536 stays "1536".
    while (bytes >= 1024 && bytes % 1024 == 0 && unit < units.size()) {
        bytes /= 1024;
        ++unit;
    }
    std::string text = std::to_string(bytes);
    if (unit > 0)
        text.push_back(units[unit - 1]);
    return text;
}

} // namespace movra
