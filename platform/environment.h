#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// The Windows directory, the user's own data directory: $MOVRA_WINDOWS_DIR if set and not empty,
// else $XDG_DATA_HOME/movra (with an absolute XDG_DATA_HOME), else ~/.local/share/movra. The
// program reads from it and never creates it.
QString GetWindowsDirectory();
// The system directory, where the marker font lies: $MOVRA_WINDOWS_DIR/system when that variable
// is set and not empty; else, for an installed program, the installation's own data directory
// (InstalledDataDirectory); else, as in the build tree, the subdirectory "system" of the Windows
// directory.
QString GetSystemDirectory();
// The data directory of an installation whose programs lie in the directory programDir (for
// /usr/bin, /usr/share/movra), found by the relative path that the build configured from the
// programs' to the data's directory, so that an installation moved as a whole or staged below
// another root still finds its own files. Empty when that directory does not exist, as beside a
// program in the build tree.
QString InstalledDataDirectory(const QString &programDir);

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
// Screen width or height in pixels of the primary screen; 0 for other indexes or without a screen.
int GetSystemMetrics(int index);

// A device context here is only a ticket for querying the display: GetDC hands one out, ReleaseDC
// takes it back and returns 1, or 0 when the ticket is not one that is out.
using HDC = uintptr_t;
HDC GetDC(QWidget *window);
int ReleaseDC(QWidget *window, HDC dc);

inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
// BITSPIXEL gives the primary screen's depth, PLANES 1 (displays here are not planar); 0 for other
// indexes.
int GetDeviceCaps(HDC dc, int index);

// Test seam: each function that is set answers in place of the real query.
struct EnvironmentHooks
{
    std::function<int(int index)> SystemMetrics;
    std::function<int(int index)> DeviceCaps;
    std::function<int(HDC dc)> ReleaseDC;
};
// Returns the previous hooks.
EnvironmentHooks SetEnvironmentHooks(EnvironmentHooks hooks);
