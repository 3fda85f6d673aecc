#pragma once

#include <QString>

// Opens a folder in the desktop's file manager, through that file manager's own desktop entry:
// the application the desktop names for folders (inode/directory), or else the first other one
// that takes folders. Never Movra itself, whose entry takes folders too and which the desktop
// names for them where no file manager is installed, so that a plain "open this folder" would
// only start Movra again. False, with the reason in error, when there is none or it cannot be
// started.
bool OpenInFileManager(const QString &folder, QString *error);
