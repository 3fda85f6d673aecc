#pragma once

#include <string>
#include <string_view>

namespace movra {

// A file name or path made safe to print: valid UTF-8 passes unchanged except for "\\" (as
// "\\\\"), newline ("\\n"), tab ("\\t"), carriage return ("\\r") and other control characters
// ("\\xNN"); every byte of an invalid UTF-8 sequence becomes "\\xNN". The result is valid UTF-8
// on one line, and distinct names stay distinct.
std::string EscapeName(std::string_view name);

// The text as a JSON string literal, quotes included. The text must be valid UTF-8 (as
// EscapeName's result is); control characters become \\u escapes.
std::string JsonString(std::string_view text);

} // namespace movra
