// Gallery states of the gradient label.

#include "gallery/gallery.h"

#include "controls/tgrlabel.h"

namespace {

// One of the main window's two title lines: the window's sans face at 20 pixels, bold, with a
// shadow of 2 in the button shadow colour and a gradient from red to black.
std::unique_ptr<TGraphicLabel> TitleLine(
    const QString &caption, QSize size, const std::function<void(TGraphicLabel &)> &setup = {})
{
    auto label = std::make_unique<TGraphicLabel>();
    // As AutoSize is off before the font and caption arrive, the label keeps the size the caller
    // passed.
    label->setAutoSize(false);
    label->resize(size);
    // A negative height asks for the character height without the internal leading, so -20 means
    // 20-pixel characters and not a 20-pixel line.
    label->setFont(TFont {QStringLiteral("MS Sans Serif"), -20, clBlack, fsBold});
    label->setCaption(caption);
    label->setShadow(true);
    label->setShadowDistance(2);
    label->setShadowColor(clBtnShadow);
    label->setRealShadow(false);
    label->setGFromColor(clRed);
    label->setGToColor(clBlack);
    label->setGradation(true);
    // Since the setup comes last, an entry states only where it differs from the title line. An
    // empty function is skipped, as calling one would throw.
    if (setup)
        setup(*label);
    return label;
}

// Fixes the caption and the 86 x 24 size, so that entries built on it differ only by their setup
// and can be compared side by side.
std::unique_ptr<TGraphicLabel> Windows(const std::function<void(TGraphicLabel &)> &setup = {})
{
    return TitleLine(QStringLiteral("Windows"), QSize(86, 24), setup);
}

// The functions are stored now and run when an entry is drawn. Each call builds a new label, so
// changes made in one setup cannot leak into another entry.
const GalleryRegistration registration {
    {QStringLiteral("TGraphicLabel"),
        QStringLiteral("A new gradient label: its shadow on, no gradient, 65 x 17"),
        [] {
            // Built without TitleLine, whose setters would hide the constructor's own defaults.
            auto label = std::make_unique<TGraphicLabel>();
            label->setCaption(QStringLiteral("Gradient"));
            return label;
        }},
    {QStringLiteral("TGraphicLabel-movraFor"),
        QStringLiteral("The window's first title line: shadow 2, red to black"),
        []() -> std::unique_ptr<QWidget> {
            // Word wrap is set on this title line alone; TitleLine leaves it as constructed.
            return TitleLine(QStringLiteral("Movra for"), QSize(88, 24),
                [](TGraphicLabel &l) { l.setWordWrap(true); });
        }},
    {QStringLiteral("TGraphicLabel-windows"),
        QStringLiteral("The window's second title line: shadow 2, red to black"),
        []() -> std::unique_ptr<QWidget> { return Windows(); }},
    {QStringLiteral("TGraphicLabel-gradientNoShadow"),
        QStringLiteral("The gradient alone, without the shadow"),
        []() -> std::unique_ptr<QWidget> {
            // The distance of 2 and the shadow colour stay set; only the switch is turned off.
            return Windows([](TGraphicLabel &l) { l.setShadow(false); });
        }},
    {QStringLiteral("TGraphicLabel-blueToAqua"),
        QStringLiteral("A larger caption from blue to aqua, shadow 3 in grey"),
        []() -> std::unique_ptr<QWidget> {
            // The 150 x 40 box goes with the 36-pixel font set in the setup; the 20-pixel title
            // font is replaced before anything is drawn.
            return TitleLine(QStringLiteral("Gradient"), QSize(150, 40), [](TGraphicLabel &l) {
                l.setFont(TFont {QStringLiteral("Arial"), -36, clBlack, fsBold});
                l.setGFromColor(clBlue);
                l.setGToColor(clAqua);
                l.setShadowDistance(3);
                l.setShadowColor(clGray);
            });
        }},
    {QStringLiteral("TGraphicLabel-realShadow"),
        QStringLiteral("Transparent over stripes, the real shadow darkening them"),
        [] {
            // TitleLine finishes the label, setup included, before OverPattern takes ownership and
            // sizes the stripes to its 150 x 40.
            return OverPattern(
                TitleLine(QStringLiteral("Gradient"), QSize(150, 40), [](TGraphicLabel &l) {
                    l.setFont(TFont {QStringLiteral("Arial"), -36, clBlack, fsBold});
                    // Without transparency the label's own background would cover the stripes that
                    // the shadow is meant to darken.
                    l.setTransparent(true);
                    // Overrides the false that TitleLine set; the red to black gradient stays on.
                    l.setRealShadow(true);
                    l.setShadowDistance(3);
                }));
        }},
    {QStringLiteral("TGraphicLabel-negativeShadow"),
        QStringLiteral("Shadow distance -2: the shadow up and to the left"),
        []() -> std::unique_ptr<QWidget> {
            // Only the sign differs from the 2 of the plain "Windows" entry, which makes the two
            // pictures directly comparable.
            return Windows([](TGraphicLabel &l) { l.setShadowDistance(-2); });
        }},
};

} // namespace
