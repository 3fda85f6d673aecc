#pragma once

#include "platform/canvas.h"

#include <QImage>

#include <functional>

// An off-screen picture with its own canvas. A new bitmap is empty (0 x 0). Resizing to the size
// it already has does nothing, so a control can size its buffer on every frame at no cost; a real
// resize gives a white picture. Width and height are kept apart, so a bitmap given first a height
// and then a width has both, although it holds no pixels while either is 0. Allocation failure
// throws std::bad_alloc.
class TBitmap
{
public:
    TBitmap();
    TBitmap(int width, int height);
    TBitmap(const TBitmap &) = delete;
    TBitmap &operator=(const TBitmap &) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    bool Empty() const { return m_image.isNull(); }

    // Drawing through the canvas changes the picture and so raises OnChange.
    TCanvas &Canvas() { return m_canvas; }

    const QImage &Image() const { return m_image; }
    // Direct pixel access; call Changed() after writing through it.
    QImage &Image() { return m_image; }

    // Copies the picture of source (a null source empties this one); raises OnChange once.
    void Assign(const TBitmap *source);
    // Takes the picture of an image, converted to 32 bits; a null image empties the bitmap.
    void Assign(const QImage &image);

    // Raised after every change of content or size.
    std::function<void()> OnChange;
    void Changed();

private:
    void Resize(int width, int height);

    QImage m_image;
    int m_width = 0;
    int m_height = 0;
    TCanvas m_canvas;
};
