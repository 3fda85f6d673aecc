#pragma once

#include "core/textescape.h"

#include <QString>

#include <string_view>

// A file name or path as the window shows it: escaped as the scanner prints it (EscapeName).
inline QString Escaped(std::string_view name)
{
    return QString::fromStdString(movra::EscapeName(name));
}
