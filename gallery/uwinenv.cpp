// Gallery view of the environment probe, which shows nothing of its own: its five values.

#include "gallery/gallery.h"

#include "controls/uwinenv.h"
#include "platform/control.h"

namespace {

// Being a TGraphicControl, it is drawn by RenderControl through DrawToImage. The cast there looks
// for the base class, so this class needs no Q_OBJECT of its own.
class ProbeView : public TGraphicControl
{
public:
    ProbeView()
    {
        resize(420, 92);
        setFont(TFont {QStringLiteral("MS Sans Serif"), -11, clBlack, 0});
    }

protected:
    void Paint() override
    {
        // Each paint makes its own probe, so the view holds no values between paints.
        const TWinEnv probe;
        TCanvas &canvas = Canvas();
        canvas.Brush.Color = clWindow;
        canvas.Pen.Color = clBtnShadow;
        canvas.Rectangle(rect());
        const QStringList lines {
            QStringLiteral("WindowsDir: ") + probe.WindowsDir(),
            QStringLiteral("SystemDir: ") + probe.SystemDir(),
            QStringLiteral("ScreenWidth: %1").arg(probe.ScreenWidth()),
            QStringLiteral("ScreenHeight: %1").arg(probe.ScreenHeight()),
            QStringLiteral("ColorDepth: %1").arg(probe.ColorDepth()),
        };
        // Cleared only after the rectangle, which needs the solid brush for its window-coloured
        // fill; the text then goes on without a background box.
        canvas.Brush.Style = bsClear;
        // With text 13 pixels high the pitch is 16, so the fifth line starts at 4 + 4 * 16 = 68
        // and ends by 81, inside the height of 92.
        const int pitch = canvas.TextHeight(QStringLiteral("X")) + 3;
        for (int i = 0; i < lines.size(); ++i) {
            canvas.TextOut(6, 4 + i * pitch, lines[i]);
        }
    }
};

const GalleryRegistration registration {
    {QStringLiteral("TWinEnv"), QStringLiteral("The values the probe read on this machine"),
        [] { return std::make_unique<ProbeView>(); }},
};

} // namespace
