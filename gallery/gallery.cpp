#include "gallery.h"

#include "platform/control.h"

#include <QPainter>

#include <algorithm>

namespace {

std::vector<GalleryEntry> &Registry()
{
    static std::vector<GalleryEntry> entries;
    return entries;
}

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
