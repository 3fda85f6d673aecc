// Gallery states of the "Darkness" dialog: as it is made, before the show, and after some frames
// of both animations from a fixed seed, driven here frame by frame instead of by its timers. Each
// is shown as a picture of the dialog's client area.

#include "gallery/gallery.h"

#include "controls/credits.h"
#include "dialogs/darkness.h"
#include "platform/random.h"

#include <QLabel>
#include <QPixmap>

namespace {

std::unique_ptr<QWidget> Snapshot(TDarkform &dialog)
{
    auto picture = std::make_unique<QLabel>();
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(dialog.grab());
    picture->setFixedSize(dialog.size());
    return picture;
}

std::unique_ptr<QWidget> Running(int frames)
{
    TDarkform dialog;
    SetRandSeed(1995u);
    dialog.CreditsBox1()->setStarted(true);
    for (int i = 0; i < frames; ++i) {
        dialog.Timer1Timer();
        dialog.CreditsBox1()->Tick();
    }
    dialog.CreditsBox1()->setStarted(false);
    return Snapshot(dialog);
}

const GalleryRegistration registration {
    {QStringLiteral("TDarkform"),
        QStringLiteral("The dialog as made, before its show: black, nothing moves yet"),
        [] {
            TDarkform dialog;
            return Snapshot(dialog);
        }},
    {QStringLiteral("TDarkform-running"),
        QStringLiteral("The dialog 150 frames after its show: the poem rising over the fire"),
        [] { return Running(150); }},
};

} // namespace
