#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Marks a text for the catalogue where it is defined, to be translated (with Tr) where it is
// used.
#define N_(text) text

namespace movra {

// The scanner's messages and the engine's, which the window shows too, come from one gettext
// catalogue, "movra-scan". The English text is the key and the fallback: without a catalogue
// for the language of LC_MESSAGES (or under the C locale) every message stays as written.
inline constexpr const char *TextDomain = "movra-scan";

// Points the catalogue at directory (which holds <language>/LC_MESSAGES/movra-scan.mo). The
// translations come out in the locale's own encoding, as the terminal shows them, or, with utf8,
// in UTF-8 whatever the locale's, as Qt takes them.
void BindCatalogue(const std::string &directory, bool utf8 = false);

// The directory of the catalogues as seen from the running program: <prefix>/share/locale for a
// program in <prefix>/bin, also for the build tree, which lays its catalogues out so; the
// installation's own directory when the program lies elsewhere.
std::string CatalogueDirectory();

// The translation of message in the current LC_MESSAGES, or message itself.
const char *Tr(const char *message);
// The form of a message for count things, by the rules of the language (English: one for 1,
// other for every other count).
const char *TrPlural(const char *one, const char *other, unsigned long count);

// message with %1 to %9 replaced by the arguments in turn, so that a translation may put them
// in its own order; "%%" stands for one "%", and a number beyond the arguments stays as written.
std::string Fill(std::string_view message, std::initializer_list<std::string_view> arguments);

} // namespace movra
