/*
 * Adds up file sizes and slack by folder, type and size band, for several cluster sizes in one
 * pass. FileListed works out a file's slack under each setting and adds it to tallies that hold
 * one entry per setting, in the same order. Merge moves another breakdown's tallies into this one,
 * and Results ranks the totals without changing them. What to collect, and how many entries to
 * show, comes from the first setting alone.
 */
#include "core/listbreakdown.h"

#include <algorithm>
#include <optional>

namespace movra {

namespace {

// Bytes outside A to Z pass unchanged whatever the locale, so UTF-8 text stays intact.
char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The folder above a folder, or none above "/" and ".".
std::optional<std::string_view> ParentOf(std::string_view folder)
{
    if (folder == "/" || folder == ".")
        return std::nullopt;
    return FolderOf(folder);
}

// Matches whole path components: "/usr" holds "/usr/lib" but not "/usrlib", where the next
// character is 'l' and not a slash. "." and "/" need their own tests because no further slash
// follows them in the paths below.
bool Holds(std::string_view outer, std::string_view inner)
{
    if (outer == ".")
        return !inner.starts_with('/');
    if (outer == "/")
        return inner.starts_with('/');
    return inner.starts_with(outer) && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// The deepest folder that holds every one of the folders, or none when no folder does (a list
// of absolute and relative paths both).
template<typename Table>
std::optional<std::string> CommonFolder(const Table &folders)
{
    std::optional<std::string_view> common;
    bool first = true;
    for (const auto &[folder, tallies] : folders) {
        if (first) {
            common = folder;
            first = false;
            continue;
        }
        // Climbs until the candidate holds this folder too: "a/b" meets "a/c" and becomes "a".
        // Earlier folders stay held, since a parent holds what its child holds.
        while (common && !Holds(*common, folder))
            common = ParentOf(*common);
        if (!common)
            return std::nullopt;
    }
    if (!common)
        return std::nullopt;
    return std::string(*common);
}

std::vector<TypeEntry> TopTypes(
    const std::vector<std::pair<const std::string *, const SlackTally *>> &types, size_t limit)
{
    auto ranked = types;
    const auto middle = ranked.begin() + static_cast<ptrdiff_t>(std::min(limit, ranked.size()));
    // Orders just the entries to be shown. Equal slack is settled by name, so the result does not
    // depend on the table's own order.
    std::partial_sort(ranked.begin(), middle, ranked.end(), [](const auto &a, const auto &b) {
        return a.second->Slack != b.second->Slack ? a.second->Slack > b.second->Slack
                                                  : *a.first < *b.first;
    });
    std::vector<TypeEntry> top;
    for (auto it = ranked.begin(); it != middle; ++it)
        top.push_back({*it->first, *it->second});
    return top;
}

} // namespace

// "/etc" gives "/", as cutting at its slash would leave an empty string. The result may point into
// path and must not outlive it.
std::string_view FolderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// m_folders reads m_settings, so the class must declare it after m_settings.
ListBreakdown::ListBreakdown(std::vector<BreakdownSettings> settings)
    : m_settings(std::move(settings))
    , m_folders(!m_settings.empty() && m_settings.front().FolderLimit > 0)
    , m_bands(m_settings.size())
    , m_slack(m_settings.size())
{ }

void ListBreakdown::FileListed(std::string_view path, int64_t size)
{
    if (m_settings.empty())
        return;
    const BreakdownSettings &first = m_settings.front();
    for (size_t k = 0; k < m_settings.size(); ++k)
        m_slack[k] = ShareOf(size, m_settings[k].ClusterSize).Slack;
    const auto addTo = [&](std::vector<SlackTally> &tallies) {
        for (size_t k = 0; k < tallies.size(); ++k)
            tallies[k].AddFile(size, m_slack[k]);
    };
    if (m_folders) {
        const std::string_view folder = FolderOf(path);
        // Files in a row from one folder share a single lookup. The null test forces a new one for
        // the first file and after a merge.
        if (!m_lastTallies || folder != m_lastFolder) {
            auto found = m_ownFolders.find(folder);
            if (found == m_ownFolders.end())
                found =
                    m_ownFolders
                        .emplace(std::string(folder), std::vector<SlackTally>(m_settings.size()))
                        .first;
            m_lastFolder.assign(folder);
            m_lastTallies = &found->second;
        }
        addTo(*m_lastTallies);
    }
    if (first.TypeLimit > 0) {
        const size_t slash = path.rfind('/');
        const std::string_view name =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        const std::string_view extension = ExtensionOf(name);
        m_folded.resize(extension.size());
        std::transform(extension.begin(), extension.end(), m_folded.begin(), FoldAscii);
        // Looks up through a view of the reused buffer, so the key is copied into the table only
        // when the type is new.
        auto found = m_types.find(std::string_view(m_folded));
        if (found == m_types.end())
            found = m_types.emplace(m_folded, std::vector<SlackTally>(m_settings.size())).first;
        addTo(found->second);
    }
    if (first.BySize) {
        const int band = SizeBandOf(size);
        for (size_t k = 0; k < m_settings.size(); ++k)
            m_bands[k][band].AddFile(size, m_slack[k]);
    }
}

// Nodes move whole, without copying their strings. Where both tables have a key, tallies are added
// by position, so both sides must come from the same settings.
void ListBreakdown::MergeTable(Table &into, Table &&from)
{
    if (into.empty()) {
        into.swap(from);
        return;
    }
    while (!from.empty()) {
        auto node = from.extract(from.begin());
        const auto found = into.find(node.key());
        if (found == into.end()) {
            into.insert(std::move(node));
            continue;
        }
        for (size_t k = 0; k < found->second.size(); ++k)
            found->second[k].Add(node.mapped()[k]);
    }
}

void ListBreakdown::Merge(ListBreakdown &&other)
{
    MergeTable(m_ownFolders, std::move(other.m_ownFolders));
    MergeTable(m_types, std::move(other.m_types));
    for (size_t k = 0; k < m_bands.size() && k < other.m_bands.size(); ++k) {
        for (int band = 0; band < SizeBandCount; ++band)
            m_bands[k][band].Add(other.m_bands[k][band]);
    }
    // Entries may have changed tables or been dropped, so a kept pointer could dangle or count
    // into the wrong breakdown.
    other.m_lastTallies = nullptr;
    m_lastTallies = nullptr;
}

std::vector<BreakdownResult> ListBreakdown::Results() const
{
    std::vector<BreakdownResult> results(m_settings.size());
    if (m_settings.empty())
        return results;
    const BreakdownSettings &first = m_settings.front();

    // Adds a folder's own tallies to itself and its ancestors, once for all the settings.
    Table subtrees;
    if (m_folders && first.Subtrees) {
        const std::optional<std::string> top = CommonFolder(m_ownFolders);
        for (const auto &[folder, tallies] : m_ownFolders) {
            std::optional<std::string_view> at = folder;
            while (at) {
                auto found = subtrees.find(*at);
                if (found == subtrees.end())
                    found =
                        subtrees.emplace(std::string(*at), std::vector<SlackTally>(tallies.size()))
                            .first;
                for (size_t k = 0; k < tallies.size(); ++k)
                    found->second[k].Add(tallies[k]);
                // Folders above the common one would only repeat its totals. With no common
                // folder, the climb ends at "/" or ".".
                if (top && *at == *top)
                    break;
                at = ParentOf(*at);
            }
        }
    }

    std::vector<std::pair<const std::string *, const SlackTally *>> types;
    for (size_t k = 0; k < m_settings.size(); ++k) {
        BreakdownResult &result = results[k];
        result.Settings = m_settings[k];
        if (m_folders) {
            TopFolders own(first.FolderLimit);
            for (const auto &[folder, tallies] : m_ownFolders)
                own.Offer(folder, tallies[k]);
            result.Folders = own.Sorted();
            TopFolders whole(first.Subtrees ? first.FolderLimit : 0);
            for (const auto &[folder, tallies] : subtrees)
                whole.Offer(folder, tallies[k]);
            result.SubtreeFolders = whole.Sorted();
        }
        if (first.TypeLimit > 0) {
            // Refilled for each setting, because slack, and so the ranking, depends on the cluster
            // size.
            types.clear();
            SlackTally total;
            for (const auto &[type, tallies] : m_types) {
                types.emplace_back(&type, &tallies[k]);
                total.Add(tallies[k]);
            }
            result.Types = TopTypes(types, first.TypeLimit);
            result.OtherTypes = total;
            // Leaves what the shown types do not cover: slacks of 50, 30 and 20 with a limit of 2
            // give 100 - 80 = 20, for 1 other type.
            for (const TypeEntry &entry : result.Types) {
                result.OtherTypes.Files -= entry.Tally.Files;
                result.OtherTypes.Bytes -= entry.Tally.Bytes;
                result.OtherTypes.Slack -= entry.Tally.Slack;
            }
            result.OtherTypeCount = static_cast<int64_t>(types.size() - result.Types.size());
        }
        result.Bands = m_bands[k];
    }
    return results;
}

} // namespace movra
