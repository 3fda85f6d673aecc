/*
 * Keeps a 32-bit image, its nominal size and a canvas that draws on it in step with each other.
 * SetSize and both forms of Assign replace the image, point the canvas at it again and then raise
 * OnChange through Changed. Drawing on the canvas arrives at the same callback.
 */
#include "platform/bitmap.h"

#include <new>

TBitmap::TBitmap()
    : m_canvas(&m_image)
{
    m_canvas.OnChange = [this] { Changed(); };
}

TBitmap::TBitmap(int width, int height)
    : TBitmap()
{
    // Resize rather than SetSize, as it raises no notification.
    Resize(width, height);
}

void TBitmap::SetWidth(int width)
{
    SetSize(width, Height());
}

void TBitmap::SetHeight(int height)
{
    SetSize(Width(), height);
}

void TBitmap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width() && height == Height()) {
        return;
    }
    Resize(width, height);
    Changed();
}

void TBitmap::Resize(int width, int height)
{
    // The size is stored even when no image can exist: SetHeight(25) on an empty bitmap keeps 0 x
    // 25, and SetWidth(305) then allocates 305 x 25.
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0) {
        m_image = QImage();
    } else {
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull()) {
            throw std::bad_alloc();
        }
        image.fill(0xFFFFFFFF);
        m_image = std::move(image);
    }
    m_canvas.SetImage(&m_image);
}

void TBitmap::Assign(const TBitmap *source)
{
    if (source == this) {
        return;
    }
    // A null source becomes a null image, which the other overload turns into an empty bitmap.
    Assign(source ? source->m_image : QImage());
}

void TBitmap::Assign(const QImage &image)
{
    if (image.isNull()) {
        m_image = QImage();
    } else {
        QImage converted = image.convertToFormat(QImage::Format_RGB32);
        // Checked before anything is replaced, so a failed conversion leaves the old picture and
        // size intact.
        if (converted.isNull()) {
            throw std::bad_alloc();
        }
        m_image = std::move(converted);
    }
    m_width = m_image.width();
    m_height = m_image.height();
    m_canvas.SetImage(&m_image);
    Changed();
}

void TBitmap::Changed()
{
    if (OnChange) {
        OnChange();
    }
}
