// Gallery states of the marquee.
//
// Every marquee shares one caption position and one ball table, so a window of several live
// marquees would show the same frame in all of them. Each state is therefore drawn once, right
// after it is set up, and shown as a picture; only the main window's marquee keeps running.

#include "gallery/gallery.h"

#include "controls/marque.h"
#include "platform/random.h"

#include <QLabel>
#include <QPixmap>

namespace {

const QString WindowMessage =
    QStringLiteral("This is useful and worth $5! Click on Designer Info below...");

// The marquee of the main window, started with a fixed seed so that the gallery deals the same
// balls on every run, and stepped some ticks so that the caption has come in.
std::unique_ptr<QCMarque> WindowMarque(int ballCount, int ticks)
{
    auto marque = std::make_unique<QCMarque>();
    marque->resize(305, 25);
    marque->setBackColor(clGray);
    marque->setBallColor(clBlue);
    marque->setBallSize(20);
    marque->setBallType(QCMarque::Transparent);
    marque->setBallCount(ballCount);
    marque->setBallSpeed(1);
    marque->setTextSpeed(2);
    marque->setFont(TFont {QStringLiteral("TimesNewRoman"), -17, clWhite, 0});
    marque->setCaption(WindowMessage);
    const QCMarque::Seeder previous = QCMarque::SetSeeder([] { SetRandSeed(1995u); });
    marque->Animate(true);
    QCMarque::SetSeeder(previous);
    // A tick wraps the caption by the width measured at the last paint, and a hidden marquee's
    // ticks paint nothing; one paint first measures it as the shown marquee would.
    marque->DrawToImage();
    for (int tick = 0; tick < ticks; ++tick) {
        marque->Tick();
    }
    return marque;
}

std::unique_ptr<QWidget> Snapshot(std::unique_ptr<QCMarque> marque)
{
    auto picture = std::make_unique<QLabel>();
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(QPixmap::fromImage(marque->DrawToImage()));
    picture->setFixedSize(marque->size());
    return picture;
}

// Three balls, with the caption's middle across the strip, in one ball style.
std::unique_ptr<QWidget> Style(QCMarque::tballstyle style, TColor backColor)
{
    std::unique_ptr<QCMarque> marque = WindowMarque(3, 260);
    marque->setBallType(style);
    marque->setBackColor(backColor);
    return Snapshot(std::move(marque));
}

const GalleryRegistration registration {
    {QStringLiteral("QCMarque"),
        QStringLiteral("A new marquee, stopped: black strip, the corner ball, no caption"),
        [] { return Snapshot(std::make_unique<QCMarque>()); }},
    {QStringLiteral("QCMarque-mainWindow"),
        QStringLiteral("The main window's marquee running, 150 ticks after its start"),
        []() -> std::unique_ptr<QWidget> { return WindowMarque(1, 150); }},
    {QStringLiteral("QCMarque-mainWindowStopped"),
        QStringLiteral("The main window's marquee stopped: caption frozen, the corner ball"),
        [] {
            std::unique_ptr<QCMarque> marque = WindowMarque(1, 200);
            marque->Animate(false);
            return Snapshot(std::move(marque));
        }},
    {QStringLiteral("QCMarque-transparent"),
        QStringLiteral("Transparent (OR): the caption shows across the balls"),
        [] { return Style(QCMarque::Transparent, clGray); }},
    {QStringLiteral("QCMarque-translucent"),
        QStringLiteral("Translucent (XOR): the strip comes out black"),
        [] { return Style(QCMarque::Translucent, clGray); }},
    {QStringLiteral("QCMarque-opaque"), QStringLiteral("Opaque: the balls cover the caption"),
        [] { return Style(QCMarque::Opaque, clGray); }},
    {QStringLiteral("QCMarque-spotlight"),
        QStringLiteral("Spotlight (AND): the caption only inside the balls"),
        [] { return Style(QCMarque::Spotlight, clGray); }},
    {QStringLiteral("QCMarque-spotlightOnBlack"),
        QStringLiteral("Spotlight on a black strip: nothing but the caption inside the balls"),
        [] { return Style(QCMarque::Spotlight, clBlack); }},
};

} // namespace
