// Gallery states of the credits box. A paint shows only the background (text and dots come with
// the timer's frames), so the running states are shown as a picture of the frame last drawn.

#include "gallery/gallery.h"

#include "controls/credits.h"
#include "platform/random.h"

#include <QLabel>
#include <QPixmap>

namespace {

const QStringList Lines {
    QStringLiteral("Movra"),
    QString(),
    QStringLiteral("counts the slack"),
    QStringLiteral("between your files"),
    QStringLiteral("and their clusters"),
    QString(),
    QStringLiteral("---------------"),
    QString(),
    QStringLiteral("Thank you for scanning"),
};

// A box of the dialog's size and font, started and run for some frames from a fixed seed.
std::unique_ptr<QWidget> Running(int ticks, int balls, TColor textColor, TColor background)
{
    TCreditsBox box;
    box.resize(335, 97);
    box.setFont(TFont {QStringLiteral("MS Sans Serif"), -12, textColor, 0});
    box.setBackground(background);
    box.setBallcolor(clRed);
    box.setIncrement(2);
    box.setCredits(Lines);
    SetRandSeed(1995u);
    box.Motion().Scatter(100, 100);
    box.setNumberBalls(balls);
    box.setStarted(true);
    for (int i = 0; i < ticks; ++i) {
        box.Tick();
    }
    box.setStarted(false);
    auto picture = std::make_unique<QLabel>();
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(QPixmap::fromImage(box.Buffer().Image()));
    picture->setFixedSize(box.size());
    return picture;
}

const GalleryRegistration registration {
    {QStringLiteral("TCreditsBox"),
        QStringLiteral("A new box, 100 x 100 and stopped: only its black background"),
        [] { return std::make_unique<TCreditsBox>(); }},
    {QStringLiteral("TCreditsBox-scrolling"),
        QStringLiteral("Red lines over black, 60 frames after the start, each line centred"),
        [] { return Running(60, 0, clRed, clBlack); }},
    {QStringLiteral("TCreditsBox-balls"),
        QStringLiteral("Ten red dots bouncing under white text, 80 frames after the start"),
        [] { return Running(80, 10, clWhite, clNavy); }},
};

} // namespace
