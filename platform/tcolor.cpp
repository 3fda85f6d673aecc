#include "platform/tcolor.h"

#include <array>

namespace {

// Screen colours of the system colour indexes 0 to 20, fixed to the classic desktop scheme.
constexpr std::array<QRgb, 21> SystemColors {
    0xFFC0C0C0, // scroll bar
    0xFF008080, // desktop background
    0xFF000080, // active caption
    0xFFFFFFFF, // inactive caption
    0xFFFFFFFF, // menu
    0xFFFFFFFF, // window
    0xFF000000, // window frame
    0xFF000000, // menu text
    0xFF000000, // window text
    0xFFFFFFFF, // caption text
    0xFFC0C0C0, // active border
    0xFFC0C0C0, // inactive border
    0xFFFFFFFF, // application workspace
    0xFF000080, // highlight
    0xFFFFFFFF, // highlight text
    0xFFC0C0C0, // button face
    0xFF808080, // button shadow
    0xFF808080, // gray text
    0xFF000000, // button text
    0xFF000000, // inactive caption text
    0xFFFFFFFF, // button highlight
};

} // namespace

QRgb ColorToRGB(TColor color)
{
    if (color < 0) {
        const int index = -color - 1;
        if (index < static_cast<int>(SystemColors.size())) {
            return SystemColors[index];
        }
        return qRgb(0, 0, 0);
    }
    return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QColor ToQColor(TColor color)
{
    return QColor::fromRgb(ColorToRGB(color));
}

TColor RGBToColor(QRgb rgb)
{
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

QPalette ClassicPalette()
{
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, TColor color) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, role, ToQColor(color));
    };
    set(QPalette::Window, clBtnFace);
    set(QPalette::WindowText, clWindowText);
    set(QPalette::Button, clBtnFace);
    set(QPalette::ButtonText, clBtnText);
    set(QPalette::Base, clWindow);
    set(QPalette::AlternateBase, clBtnFace);
    set(QPalette::Text, clWindowText);
    set(QPalette::BrightText, clWhite);
    set(QPalette::PlaceholderText, clGrayText);
    set(QPalette::Light, clBtnHighlight);
    set(QPalette::Midlight, clBtnFace);
    set(QPalette::Mid, clBtnShadow);
    set(QPalette::Dark, clBtnShadow);
    set(QPalette::Shadow, clWindowFrame);
    set(QPalette::Highlight, clHighlight);
    set(QPalette::HighlightedText, clHighlightText);
    set(QPalette::ToolTipBase, RGB(0xFF, 0xFF, 0xE1));
    set(QPalette::ToolTipText, clBlack);
    set(QPalette::Link, clBlue);
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, ToQColor(clGrayText));
    return palette;
}
