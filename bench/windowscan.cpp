// movra-window-bench: drives the main window off-screen through scans of a tree, as a user
// would with "&Scan Drive", and measures how long each scan takes and how long a click posted
// during a scan waits before the window dispatches it.
//
// Usage: movra-window-bench TREE [RUNS [PUMP_MS PAINT_MS]]
// PUMP_MS and PAINT_MS replace the window's own pacing (see TMovraForm1::SetScanPacing).
// Prints one line per scan and a summary; the first scan warms the caches and is not counted.

#include "app/movrawin.h"

#include "platform/drivecombobox.h"
#include "platform/messagedlg.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Posts a click to a button every interval from another thread, as the window system would
// deliver a user's click, and records how long each waited for the user-interface thread.
class ClickProbe
{
public:
    explicit ClickProbe(QPushButton *button)
        : m_button(button)
    {
        QObject::connect(button, &QPushButton::clicked, button, [this] {
            const std::lock_guard lock(m_mutex);
            if (m_pending) {
                m_latencies.push_back(Milliseconds(Clock::now() - m_postedAt));
                m_pending = false;
            }
        });
    }

    void Start(std::chrono::milliseconds interval)
    {
        m_running = true;
        m_thread = std::thread([this, interval] {
            while (m_running) {
                std::this_thread::sleep_for(interval);
                const std::lock_guard lock(m_mutex);
                if (m_pending || !m_running)
                    continue;
                m_pending = true;
                m_postedAt = Clock::now();
                QMetaObject::invokeMethod(m_button, "click", Qt::QueuedConnection);
            }
        });
    }

    void Stop()
    {
        m_running = false;
        m_thread.join();
        const std::lock_guard lock(m_mutex);
        m_pending = false;
    }

    std::vector<double> Latencies() const { return m_latencies; }

private:
    QPushButton *m_button;
    std::thread m_thread;
    std::atomic<bool> m_running {false};
    std::mutex m_mutex;
    bool m_pending = false;
    Clock::time_point m_postedAt;
    std::vector<double> m_latencies;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2 || arguments.size() > 5 || arguments.size() == 4) {
        std::fprintf(stderr, "usage: movra-window-bench TREE [RUNS [PUMP_MS PAINT_MS]]\n");
        return 2;
    }
    const QString tree = QDir(arguments.at(1)).absolutePath();
    const int runs = arguments.size() > 2 ? std::max(1, arguments.at(2).toInt()) : 5;

    SetMessageDlgHook([](const MessageDlgRequest &request) {
        std::fprintf(stderr, "movra-window-bench: %s\n", qPrintable(request.Text));
        return mrOk;
    });

    TMovraForm1 form;
    if (arguments.size() == 5) {
        form.SetScanPacing(std::chrono::milliseconds(arguments.at(3).toInt()),
            std::chrono::milliseconds(arguments.at(4).toInt()));
    }
    form.show();
    form.findChild<TDriveComboBox *>(QStringLiteral("DriveComboBox1"))->SetVolumes({{tree, tree}});
    QPushButton target;
    ClickProbe probe(&target);

    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        if (run > 0)
            probe.Start(std::chrono::milliseconds(20));
        const auto start = Clock::now();
        form.DoScan();
        const double elapsed = Milliseconds(Clock::now() - start);
        if (run > 0) {
            probe.Stop();
            times.push_back(elapsed);
        }
        std::printf("%s scan %d: %.1f ms, %lld files\n", run == 0 ? "warm-up" : "timed", run,
            elapsed, static_cast<long long>(form.Totals().FileCount));
        QApplication::processEvents();
    }
    const std::vector<double> latencies = probe.Latencies();
    const double worst =
        latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    std::printf("window scan: median %.1f ms, fastest %.1f ms over %d scans\n", Median(times),
        *std::min_element(times.begin(), times.end()), runs);
    std::printf("click latency: median %.2f ms, worst %.2f ms over %zu clicks\n", Median(latencies),
        worst, latencies.size());
    return 0;
}
