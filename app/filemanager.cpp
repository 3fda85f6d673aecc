#include "app/filemanager.h"

#include <QCoreApplication>
#include <QFile>

// GLib's headers name a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <dlfcn.h>

#include <cstring>
#include <type_traits>

namespace {

constexpr const char *FolderType = "inode/directory";
constexpr const char *OwnEntry = MOVRA_APP_ID ".desktop";

// GIO's calls, from the library loaded when a folder is first opened: linked at start, it would
// add its loading to every start of the window for a command that most never use. The library
// comes with GLib, which Qt itself depends on.
struct Gio
{
    decltype(&g_app_info_get_default_for_type) DefaultForType = nullptr;
    decltype(&g_app_info_get_all_for_type) AllForType = nullptr;
    decltype(&g_app_info_get_id) Id = nullptr;
    decltype(&g_app_info_get_display_name) DisplayName = nullptr;
    decltype(&g_app_info_launch) Launch = nullptr;
    decltype(&g_file_new_for_path) FileForPath = nullptr;
    decltype(&g_object_ref) Ref = nullptr;
    decltype(&g_object_unref) Unref = nullptr;
    decltype(&g_list_free_full) FreeList = nullptr;
    decltype(&g_error_free) FreeError = nullptr;

    // The calls, or nullptr where the library or one of them is missing.
    static const Gio *Get()
    {
        static const Gio gio = Load();
        return gio.FreeError ? &gio : nullptr;
    }

private:
    static Gio Load()
    {
        Gio gio;
        void *library = ::dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return gio;
        const auto take = [library](auto &call, const char *name) {
            call =
                reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
            return call != nullptr;
        };
        const bool all = take(gio.DefaultForType, "g_app_info_get_default_for_type")
            && take(gio.AllForType, "g_app_info_get_all_for_type")
            && take(gio.Id, "g_app_info_get_id")
            && take(gio.DisplayName, "g_app_info_get_display_name")
            && take(gio.Launch, "g_app_info_launch") && take(gio.FileForPath, "g_file_new_for_path")
            && take(gio.Ref, "g_object_ref") && take(gio.Unref, "g_object_unref")
            && take(gio.FreeList, "g_list_free_full") && take(gio.FreeError, "g_error_free");
        if (!all)
            gio.FreeError = nullptr;
        return gio;
    }
};

bool IsOwnEntry(const Gio &gio, GAppInfo *application)
{
    const char *id = gio.Id(application);
    return id && std::strcmp(id, OwnEntry) == 0;
}

// The desktop's file manager with a reference to drop, or nullptr.
GAppInfo *FileManager(const Gio &gio)
{
    if (GAppInfo *chosen = gio.DefaultForType(FolderType, FALSE)) {
        if (!IsOwnEntry(gio, chosen))
            return chosen;
        gio.Unref(chosen);
    }
    GAppInfo *found = nullptr;
    GList *all = gio.AllForType(FolderType);
    for (GList *item = all; item && !found; item = item->next) {
        auto *application = static_cast<GAppInfo *>(item->data);
        if (!IsOwnEntry(gio, application))
            found = static_cast<GAppInfo *>(gio.Ref(application));
    }
    gio.FreeList(all, gio.Unref);
    return found;
}

} // namespace

bool OpenInFileManager(const QString &folder, QString *error)
{
    const Gio *gio = Gio::Get();
    GAppInfo *manager = gio ? FileManager(*gio) : nullptr;
    if (!manager) {
        if (error) {
            *error = QCoreApplication::translate(
                "FileManager", "No file manager is installed to open folders in.");
        }
        return false;
    }
    GFile *file = gio->FileForPath(QFile::encodeName(folder).constData());
    GList files {file, nullptr, nullptr};
    GError *failure = nullptr;
    const bool started = gio->Launch(manager, &files, nullptr, &failure);
    if (!started && error) {
        *error = QCoreApplication::translate("FileManager", "%1 could not be started: %2")
                     .arg(QString::fromUtf8(gio->DisplayName(manager)),
                         QString::fromUtf8(failure ? failure->message : ""));
    }
    if (failure)
        gio->FreeError(failure);
    gio->Unref(file);
    gio->Unref(manager);
    return started;
}
