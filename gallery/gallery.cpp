/*
 * Keeps one list of gallery entries that static GalleryRegistration objects fill during start-up,
 * and turns the controls they create into pictures. A caller takes the sorted pointers from
 * GalleryEntries, calls an entry's Create and can pass the new widget to RenderControl.
 * OverPattern is for use inside a Create function: the holder it returns is what then gets
 * rendered or shown.
 */
#include "gallery/gallery.h"

#include "platform/control.h"

#include <QPainter>

#include <algorithm>

namespace {

// A function-local static exists from the first call on, so registrations in different files can
// run in whatever order start-up gives them.
std::vector<GalleryEntry> &Registry()
{
    static std::vector<GalleryEntry> entries;
    return entries;
}

// Diagonal stripes, three pixels wide, in aqua and yellow.
class StripedHolder : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage image(size(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                // Sums x + y of 0 to 2 give aqua, 3 to 5 yellow, 6 to 8 aqua again.
                image.setPixel(x, y, ColorToRGB((x + y) / 3 % 2 ? clYellow : clAqua));
            }
        }
        QPainter(this).drawImage(0, 0, image);
    }
};

} // namespace

GalleryRegistration::GalleryRegistration(std::initializer_list<GalleryEntry> entries)
{
    for (const GalleryEntry &entry : entries) {
        Registry().push_back(entry);
    }
}

std::vector<const GalleryEntry *> GalleryEntries()
{
    std::vector<const GalleryEntry *> result;
    for (const GalleryEntry &entry : Registry()) {
        // These point into the registry itself, so a registration made later could reallocate the
        // vector and leave them dangling.
        result.push_back(&entry);
    }
    std::sort(result.begin(), result.end(),
        [](const GalleryEntry *a, const GalleryEntry *b) { return a->Name < b->Name; });
    return result;
}

QImage RenderControl(QWidget *control)
{
    QImage image(control->size(), QImage::Format_RGB32);
    image.fill(ColorToRGB(clBtnFace));
    QPainter painter(&image);
    if (auto *graphic = qobject_cast<TGraphicControl *>(control)) {
        painter.drawImage(0, 0, graphic->DrawToImage());
    } else {
        control->ensurePolished();
        painter.drawImage(0, 0, control->grab().toImage());
    }
    return image;
}

std::unique_ptr<QWidget> OverPattern(std::unique_ptr<QWidget> control)
{
    auto holder = std::make_unique<StripedHolder>();
    holder->resize(control->size());
    control->setParent(holder.get());
    // The holder deletes its children, so the unique_ptr has to let go here or the control would
    // be deleted twice.
    control.release()->move(0, 0);
    return holder;
}
