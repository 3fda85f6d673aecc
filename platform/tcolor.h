#pragma once

#include <QColor>
#include <QPalette>
#include <QRgb>

#include <cstdint>

// A colour as the forms and controls store it. A plain colour is 0x00BBGGRR (red in the low byte);
// a negative value names a system colour as -(system colour index + 1). System colours resolve to
// the classic fixed values, not to the desktop theme, so every window looks as it was designed.
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr TColor clScrollBar = -1;
inline constexpr TColor clBackground = -2;
inline constexpr TColor clActiveCaption = -3;
inline constexpr TColor clInactiveCaption = -4;
inline constexpr TColor clMenu = -5;
inline constexpr TColor clWindow = -6;
inline constexpr TColor clWindowFrame = -7;
inline constexpr TColor clMenuText = -8;
inline constexpr TColor clWindowText = -9;
inline constexpr TColor clCaptionText = -10;
inline constexpr TColor clActiveBorder = -11;
inline constexpr TColor clInactiveBorder = -12;
inline constexpr TColor clAppWorkSpace = -13;
inline constexpr TColor clHighlight = -14;
inline constexpr TColor clHighlightText = -15;
inline constexpr TColor clBtnFace = -16;
inline constexpr TColor clBtnShadow = -17;
inline constexpr TColor clGrayText = -18;
inline constexpr TColor clBtnText = -19;
inline constexpr TColor clInactiveCaptionText = -20;
inline constexpr TColor clBtnHighlight = -21;

// The screen colour of a TColor as an opaque QRgb (0xFFRRGGBB). Unknown system colours give black;
// bits above the 24 colour bits of a plain colour are ignored.
QRgb ColorToRGB(TColor color);

QColor ToQColor(TColor color);

// A Qt palette of the classic system colours, for the standard controls of a form: with it a form
// looks the same whatever palette the desktop gives the application, light or dark.
QPalette ClassicPalette();

// The plain TColor of a screen colour; the alpha channel is dropped.
TColor RGBToColor(QRgb rgb);

// Builds a plain colour from its three components.
constexpr TColor RGB(int red, int green, int blue)
{
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}
