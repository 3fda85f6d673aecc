// A large image drawn once the address space has no room for another thread: the drawing must
// end, done by the pool thread kept from the start, rather than wait for a thread that could not
// be started. Exits 0 when it ended, 1 when the drawing was stuck (an alarm ends the wait).
// With --without the thread is not kept, which shows the wait (for trying the test by hand).

#include "platform/drawingthread.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The process's mapped address space in bytes, from /proc; 0 where it cannot be read.
rlim_t MappedBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0)
            return rlim_t(std::stoull(line.substr(7))) * 1024;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const bool keep = !(argc > 1 && std::strcmp(argv[1], "--without") == 0);
    if (keep && !KeepOneDrawingThread()) {
        std::fputs("FAIL: the drawing thread could not be started\n", stderr);
        return 1;
    }
    // A picture that Qt scales in shares (more than one share of 65,536 pixels), already in the
    // target's format so that no copy of it is needed.
    QImage source(1600, 1600, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::red);
    QImage target(800, 800, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    const rlim_t mapped = MappedBytes();
    if (mapped == 0) {
        std::puts("SKIP: /proc/self/status gives no VmSize");
        return 77;
    }
    // Room for the drawing's small buffers, none for a thread's stack.
    const rlimit limit {mapped + 6 * 1024 * 1024, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        std::printf("SKIP: the address space cannot be limited: %s\n", std::strerror(errno));
        return 77;
    }
    std::signal(SIGALRM, [](int) {
        const char message[] = "FAIL: the drawing waited for a thread that could not start\n";
        (void)!::write(2, message, sizeof message - 1);
        ::_exit(1);
    });
    ::alarm(20);
    {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, 800, 800), source);
    }
    ::alarm(0);
    if (target.pixel(400, 400) != qRgb(255, 0, 0)) {
        std::fputs("FAIL: the picture was not drawn\n", stderr);
        return 1;
    }
    std::puts("ok");
    return 0;
}
