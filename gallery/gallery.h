#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// One picture of the gallery: a control made in a named state. Name is also the file name that
// --save writes (Name.png), so it is the control's class name, followed by "-" and the state for
// every state but the default one.
struct GalleryEntry
{
    QString Name;
    QString Description;
    std::function<std::unique_ptr<QWidget>()> Create;
};

// Each gallery/<module>.cpp registers its entries with one static GalleryRegistration:
//     static const GalleryRegistration registration{{"TThing", "A new thing", [] { ... }}, ...};
struct GalleryRegistration
{
    GalleryRegistration(std::initializer_list<GalleryEntry> entries);
};

// All registered entries, ordered by name.
std::vector<const GalleryEntry *> GalleryEntries();

// The control drawn off-screen at its own size, over the forms' button-face colour where it
// leaves pixels untouched.
QImage RenderControl(QWidget *control);

// A holder of the control's size that paints a pattern of diagonal stripes beneath it, so that a
// transparent control shows what it leaves untouched and what it combines with the background.
std::unique_ptr<QWidget> OverPattern(std::unique_ptr<QWidget> control);
