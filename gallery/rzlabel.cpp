// Gallery states of the embossed label.

#include "gallery/gallery.h"

#include "controls/rzlabel.h"

namespace {

const QString Author = QStringLiteral("Orrin Vale");

// The main window's author line: right-aligned, in the window's bold dialog font.
std::unique_ptr<TRzLabel> AuthorLine(const std::function<void(TRzLabel &)> &setup = {})
{
    auto label = std::make_unique<TRzLabel>();
    // AutoSize goes off before the size, font and caption are set, so the picture stays 92 x 13
    // whatever the caption measures.
    label->setAutoSize(false);
    label->resize(92, 13);
    label->setFont(TFont {QStringLiteral("MS Sans Serif"), -11, clBlack, fsBold});
    label->setAlignment(TLabel::taRightJustify);
    label->setCaption(Author);
    // The setup runs after the defaults above, so it can replace them. The test is needed because
    // calling an empty std::function throws.
    if (setup)
        setup(*label);
    return label;
}

// A large caption, where the one-pixel copies are easy to see.
std::unique_ptr<TRzLabel> Large(TRzLabel::TTextStyle style, TColor fontColor = clBtnFace)
{
    auto label = std::make_unique<TRzLabel>();
    label->setAutoSize(false);
    label->resize(150, 30);
    // With the default colour the caption matches the button-face background that RenderControl
    // fills in, so the embossed copies alone give the letters their outline.
    label->setFont(TFont {QStringLiteral("Arial"), -24, fontColor, fsBold});
    label->setAlignment(TLabel::taCenter);
    label->setTextStyle(style);
    label->setCaption(Author);
    return label;
}

// Start-up only stores these functions; a label is made when Create is called, once the
// application object exists. Names must stay unique, since --save would write two entries of the
// same name to the same file.
const GalleryRegistration registration {
    {QStringLiteral("TRzLabel"),
        QStringLiteral("A new embossed label: recessed, the standard label's 65 x 17"),
        [] {
            // Apart from the caption, the label keeps what its constructor gave it, which is what
            // the entry is there to show.
            auto label = std::make_unique<TRzLabel>();
            label->setCaption(Author);
            return label;
        }},
    {QStringLiteral("TRzLabel-mainWindow"),
        QStringLiteral("The main window's author line: recessed, right-aligned, 92 x 13"),
        []() -> std::unique_ptr<QWidget> { return AuthorLine(); }},
    {QStringLiteral("TRzLabel-recessed"),
        QStringLiteral("Recessed in a large face: dark above left, light below right"),
        []() -> std::unique_ptr<QWidget> { return Large(TRzLabel::tsRecessed); }},
    {QStringLiteral("TRzLabel-raised"),
        QStringLiteral("Raised in a large face: light above left, dark below right"),
        []() -> std::unique_ptr<QWidget> { return Large(TRzLabel::tsRaised); }},
    {QStringLiteral("TRzLabel-none"), QStringLiteral("No style: the plain label, no copies"),
        []() -> std::unique_ptr<QWidget> { return Large(TRzLabel::tsNone, clBlack); }},
    {QStringLiteral("TRzLabel-disabled"),
        QStringLiteral("Disabled: both copies as before, the caption in grey text"),
        []() -> std::unique_ptr<QWidget> {
            // AuthorLine calls this last, so the label is already complete when it is disabled.
            return AuthorLine([](TRzLabel &l) { l.setEnabled(false); });
        }},
    {QStringLiteral("TRzLabel-transparent"),
        QStringLiteral("Transparent over stripes: no background, copies over what lies beneath"),
        [] {
            // Black replaces the default button-face colour so that the caption itself stands out
            // from the stripes.
            std::unique_ptr<TRzLabel> label = Large(TRzLabel::tsRecessed, clBlack);
            // This has to come before the move below: afterwards the label belongs to the holder,
            // which takes its 150 x 30 size from it.
            label->setTransparent(true);
            return OverPattern(std::move(label));
        }},
    {QStringLiteral("TRzLabel-wrapped"),
        QStringLiteral("Too narrow for its caption: it wraps at words without WordWrap"),
        []() -> std::unique_ptr<QWidget> {
            return AuthorLine([](TRzLabel &l) {
                // This overrides the 92 x 13 of AuthorLine: 28 pixels leave room for two rows of
                // 13, which take 26.
                l.resize(50, 28);
                l.setAlignment(TLabel::taLeftJustify);
            });
        }},
};

} // namespace
