#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

// A non-visual component that probes the machine once, when it is created: the Windows directory
// and the system directory (see platform/environment.h for what they are here), the screen size
// and the colour depth (bits per pixel times planes). Written values replace the probed ones; a
// string property holds at most 255 characters and cuts longer ones.
//
// When the display's device context is not given back, the probe shows "DC not released" in an
// information box and still sets all five values.
class TWinEnv : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString WindowsDir READ WindowsDir WRITE setWindowsDir)
    Q_PROPERTY(QString SystemDir READ SystemDir WRITE setSystemDir)
    Q_PROPERTY(int ScreenWidth READ ScreenWidth WRITE setScreenWidth)
    Q_PROPERTY(int ScreenHeight READ ScreenHeight WRITE setScreenHeight)
    Q_PROPERTY(qint16 ColorDepth READ ColorDepth WRITE setColorDepth)

public:
    static constexpr int MaxTextLength = 255;

    explicit TWinEnv(QObject *owner = nullptr);

    QString WindowsDir() const { return m_windowsDir; }
    void setWindowsDir(const QString &dir);
    QString SystemDir() const { return m_systemDir; }
    void setSystemDir(const QString &dir);
    int32_t ScreenWidth() const { return m_screenWidth; }
    void setScreenWidth(int32_t width);
    int32_t ScreenHeight() const { return m_screenHeight; }
    void setScreenHeight(int32_t height);
    int16_t ColorDepth() const { return m_colorDepth; }
    void setColorDepth(int16_t depth);

private:
    void Probe();

    QString m_windowsDir;
    QString m_systemDir;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    int16_t m_colorDepth = 0;
};
