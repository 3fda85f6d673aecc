/*
 * Takes five machine values from system queries during construction and afterwards just holds
 * them. Probe fills the fields directly, not through the setters, so a probed directory is bound
 * by the buffer check and a written one by MaxTextLength. The setters change only the stored copy,
 * and nothing here probes again.
 */
#include "controls/uwinenv.h"

#include "platform/environment.h"
#include "platform/messagedlg.h"

#include <QCoreApplication>

namespace {

// The directory queries write into a buffer of this many characters, terminator included; a
// longer directory does not fit and the query gives nothing.
constexpr int DirectoryBufferSize = 255;

QString FromDirectoryBuffer(const QString &directory)
{
    // The terminator takes one place: 254 characters pass whole, 255 give an empty string, not a
    // cut path.
    return directory.size() < DirectoryBufferSize ? directory : QString();
}

} // namespace

TWinEnv::TWinEnv(QObject *owner)
    : QObject(owner)
{
    Probe();
}

void TWinEnv::Probe()
{
    m_windowsDir = FromDirectoryBuffer(GetWindowsDirectory());
    m_systemDir = FromDirectoryBuffer(GetSystemDirectory());
    m_screenWidth = GetSystemMetrics(SM_CXSCREEN);
    m_screenHeight = GetSystemMetrics(SM_CYSCREEN);

    // A null window asks for the screen's context; both capabilities must be read before it is
    // released.
    const HDC dc = GetDC(nullptr);
    const auto bitsPerPixel = static_cast<uint16_t>(GetDeviceCaps(dc, BITSPIXEL));
    const auto planes = static_cast<uint16_t>(GetDeviceCaps(dc, PLANES));
    // For example, 32 bits on 1 plane give 32.
    const auto depth = static_cast<uint16_t>(bitsPerPixel * planes);
    if (ReleaseDC(nullptr, dc) != 1) {
        MessageDlg(
            QCoreApplication::translate("TWinEnv", "DC not released"), mtInformation, mbOK, 0);
    }
    m_colorDepth = static_cast<int16_t>(depth);
}

void TWinEnv::setWindowsDir(const QString &dir)
{
    // Cut before comparing, so text differing only past character 255 counts as unchanged.
    const QString value = dir.left(MaxTextLength);
    if (value != m_windowsDir) {
        m_windowsDir = value;
    }
}

void TWinEnv::setSystemDir(const QString &dir)
{
    const QString value = dir.left(MaxTextLength);
    if (value != m_systemDir) {
        m_systemDir = value;
    }
}

void TWinEnv::setScreenWidth(int32_t width)
{
    if (width != m_screenWidth) {
        m_screenWidth = width;
    }
}

void TWinEnv::setScreenHeight(int32_t height)
{
    if (height != m_screenHeight) {
        m_screenHeight = height;
    }
}

void TWinEnv::setColorDepth(int16_t depth)
{
    if (depth != m_colorDepth) {
        m_colorDepth = depth;
    }
}
