#include "app/filemanager.h"

#include <QCoreApplication>
#include <QFile>

// GLib's headers name a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <cstring>

namespace {

constexpr const char *FolderType = "inode/directory";
constexpr const char *OwnEntry = MOVRA_APP_ID ".desktop";

bool IsOwnEntry(GAppInfo *application)
{
    const char *id = g_app_info_get_id(application);
    return id && std::strcmp(id, OwnEntry) == 0;
}

// The desktop's file manager with a reference to drop, or nullptr.
GAppInfo *FileManager()
{
    if (GAppInfo *chosen = g_app_info_get_default_for_type(FolderType, FALSE)) {
        if (!IsOwnEntry(chosen))
            return chosen;
        g_object_unref(chosen);
    }
    GAppInfo *found = nullptr;
    GList *all = g_app_info_get_all_for_type(FolderType);
    for (GList *item = all; item && !found; item = item->next) {
        GAppInfo *application = G_APP_INFO(item->data);
        if (!IsOwnEntry(application))
            found = G_APP_INFO(g_object_ref(application));
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

} // namespace

bool OpenInFileManager(const QString &folder, QString *error)
{
    GAppInfo *manager = FileManager();
    if (!manager) {
        if (error) {
            *error = QCoreApplication::translate(
                "FileManager", "No file manager is installed to open folders in.");
        }
        return false;
    }
    GFile *file = g_file_new_for_path(QFile::encodeName(folder).constData());
    GList files {file, nullptr, nullptr};
    GError *failure = nullptr;
    const bool started = g_app_info_launch(manager, &files, nullptr, &failure);
    if (!started && error) {
        *error = QCoreApplication::translate("FileManager", "%1 could not be started: %2")
                     .arg(QString::fromUtf8(g_app_info_get_display_name(manager)),
                         QString::fromUtf8(failure ? failure->message : ""));
    }
    if (failure)
        g_error_free(failure);
    g_object_unref(file);
    g_object_unref(manager);
    return started;
}
