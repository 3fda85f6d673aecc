#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace movra {

// A file name or path made safe to print: valid UTF-8 passes unchanged except for "\\" (as
// "\\\\"), newline ("\\n"), tab ("\\t"), carriage return ("\\r") and other control characters
// ("\\xNN"); the C1 controls U+0080 to U+009F, the line and paragraph separators U+2028 and
// U+2029 and the invisible and bidirectional format characters (U+200B to U+200F, U+202A to
// U+202E, U+2066 to U+2069, U+061C, U+FEFF) become "\\u0085" and so on; every byte of an invalid
// UTF-8 sequence becomes "\\xNN". The result is valid UTF-8 on one line, nothing in it is
// invisible or overrides the direction of the text around it, and distinct names stay distinct.
std::string EscapeName(std::string_view name);
// EscapeName's text in single quotes, as messages name a file or a path: 'name'.
std::string Quoted(std::string_view name);
// EscapeName's text put at the end of out, for a caller that writes many names.
void AppendEscapedName(std::string &out, std::string_view name);
// The end of the run of bytes from `from` that EscapeName keeps as they stand: printable ASCII
// but the backslash.
size_t PlainRunEnd(std::string_view text, size_t from = 0);

// The text as a JSON string literal, quotes included. The text must be valid UTF-8 (as
// EscapeName's result is); control characters, DEL and the code points that EscapeName writes as
// "\\uXXXX" become \\u escapes, so that the literal is one line for any reader, JavaScript's too.
std::string JsonString(std::string_view text);

// The columns that UTF-8 text takes on a terminal: combining marks take none, wide characters
// (most of Chinese, Japanese and Korean, emoji) two, other characters one, as the C library's
// character tables have it; every byte of broken UTF-8 counts one, as its escape starts with
// one character. For padding tables of names.
int DisplayWidth(std::string_view text);

// One field of a CSV record (RFC 4180): as it is, or in double quotes with its quotes doubled
// when it holds a comma, a quote, a carriage return or a line feed. Every byte is kept, also
// those of a name that is not UTF-8.
std::string CsvField(std::string_view text);
// A field of a name (a path, a type): as CsvField(), but one that begins with =, +, -, @, a tab
// or a carriage return gets a ' before it, so that a spreadsheet shows it as text rather than
// running it as a formula.
std::string CsvNameField(std::string_view text);

} // namespace movra
