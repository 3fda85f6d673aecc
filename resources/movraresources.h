#pragma once

// Registers the program's compiled-in resources (the paths below). Call it once at start, before
// the first of them is loaded; calling it again does no harm.
void InitMovraResources();

// The window icon, 32 x 32, 16 colours.
inline constexpr char WindowIconPath[] = ":/icons/movra.xpm";
// The "&Scan Drive" glyph, 32 x 32, 16 colours.
inline constexpr char ScanGlyphPath[] = ":/glyphs/scan.xpm";
// The "&Exit" glyphs, 20 x 20: as shown normally and while the button is disabled.
inline constexpr char ExitGlyphPath[] = ":/glyphs/exit.xpm";
inline constexpr char ExitDisabledGlyphPath[] = ":/glyphs/exit-disabled.xpm";
// The glyphs of the "&Cancel" and "&Help" buttons, 20 x 20.
inline constexpr char CancelGlyphPath[] = ":/glyphs/cancel.xpm";
inline constexpr char HelpGlyphPath[] = ":/glyphs/help.xpm";
// The picture of the picture panel, 240 x 345, monochrome: a woman raising a crescent moon in an
// ornamental frame, drawn by pictures/make-picture.py. The window stretches it to 129 x 161.
inline constexpr char PanelPicturePath[] = ":/pictures/moonraiser.pbm";
// The help file that the help file name "MOVRA.HLP" stands for.
inline constexpr char HelpFileResourcePath[] = ":/help/movra.hlp.xml";
// A copy of the marker font file that the setup installs; the program itself loads the installed
// file, not this one.
inline constexpr char MarkerFontResourcePath[] = ":/fonts/ZBASWFTE.FOT";
