/*
 * Finds the message catalogues, looks messages up through gettext and puts arguments into the
 * text. BindCatalogue has to run before the lookups that should use its directory. A message
 * without a translation comes back as it was passed in.
 */
#include "core/translate.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

// Set by the build from the installation's layout.
#ifndef MOVRA_LOCALE_DIR_FROM_BIN_DIR
#define MOVRA_LOCALE_DIR_FROM_BIN_DIR "../share/locale"
#endif
#ifndef MOVRA_INSTALLED_LOCALE_DIR
#define MOVRA_INSTALLED_LOCALE_DIR "/usr/local/share/locale"
#endif

namespace movra {

void BindCatalogue(const std::string &directory, bool utf8)
{
    ::bindtextdomain(TextDomain, directory.c_str());
    // Without this gettext converts translations to the character set of the locale.
    if (utf8)
        ::bind_textdomain_codeset(TextDomain, "UTF-8");
}

std::string CatalogueDirectory()
{
    std::vector<char> program(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size() - 1);
    if (length > 0) {
        std::string directory(program.data(), static_cast<size_t>(length));
        // Keeps the last slash: /opt/app/bin/tool becomes /opt/app/bin/, to which the relative
        // path is joined.
        directory.erase(directory.rfind('/') + 1);
        directory += MOVRA_LOCALE_DIR_FROM_BIN_DIR;
        struct stat info
        {
        };
        if (::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return directory;
    }
    return MOVRA_INSTALLED_LOCALE_DIR;
}

const char *Tr(const char *message)
{
    return ::dgettext(TextDomain, message);
}

const char *TrPlural(const char *one, const char *other, unsigned long count)
{
    // The catalogue's own plural rule picks the form; untranslated, a count of 1 takes the first
    // and other counts the second.
    return ::dngettext(TextDomain, one, other, count);
}

std::string Fill(std::string_view message, std::initializer_list<std::string_view> arguments)
{
    std::string text;
    text.reserve(message.size() + 32);
    for (size_t at = 0; at < message.size(); ++at) {
        const char c = message[at];
        if (c != '%' || at + 1 == message.size()) {
            text += c;
            continue;
        }
        const char next = message[at + 1];
        if (next == '%') {
            text += '%';
            ++at;
        } else if (next >= '1' && next <= '9'
            && static_cast<size_t>(next - '1') < arguments.size()) {
            // Inserted text is not scanned again, so a "%1" inside an argument stays. One digit is
            // read: "%10" is the first argument followed by 0.
            text += *(arguments.begin() + (next - '1'));
            ++at;
        } else {
            // A "%3" with two arguments stays as written, its digit copied in the next round.
            text += c;
        }
    }
    return text;
}

} // namespace movra
