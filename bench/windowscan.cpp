// movra-window-bench: drives the main window off-screen through scans of a tree, as a user
// would with "&Scan Drive", and measures how long each scan takes from the click to "DONE" and
// how long a click posted during a scan waits before the window dispatches it. Between two
// scans of the window it can run a command (the scanner on the same tree), so that both are
// timed in turns under the same conditions. Then it cancels as many scans a third of the way
// through and measures how long the click on "&Cancel" takes to show "ABORTED".
//
// Usage: movra-window-bench TREE RUNS JOBS [COMMAND ARGUMENTS...]
//        movra-window-bench --details TREE RUNS JOBS
// JOBS 0 walks on one thread per core, as the window does by default. Prints one line per run
// and a summary; the first round warms the caches and is not counted. With --details each round
// scans twice, without and with the gathering of what the rows' details windows show, and then
// opens the details of the 32K row (made and drawn once).

#include "app/detailslauncher.h"
#include "app/detailswindow.h"
#include "app/movrawin.h"

#include "platform/drivecombobox.h"
#include "platform/label.h"
#include "platform/messagedlg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

extern char **environ;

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
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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

// Runs the command to its end and returns its wall time in milliseconds, or -1.
double TimeCommand(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &argument : command)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    const bool started =
        ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return Milliseconds(Clock::now() - start);
}

// Presses "&Scan Drive" and waits for "DONE"; the milliseconds it took.
double Scan(QPushButton *scanButton, TLabel *status)
{
    const auto start = Clock::now();
    scanButton->click();
    while (status->Caption() != QLatin1String("DONE"))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return Milliseconds(Clock::now() - start);
}

int CompareDetails(TMovraForm1 &form, QPushButton *scanButton, TLabel *status, int runs)
{
    std::vector<double> plain;
    std::vector<double> gathering;
    std::vector<double> opening;
    std::vector<double> ratios;
    for (int run = 0; run <= runs; ++run) {
        form.SetGathersDetails(false);
        const double without = Scan(scanButton, status);
        form.SetGathersDetails(true);
        const double with = Scan(scanButton, status);
        QApplication::processEvents();
        const auto start = Clock::now();
        TDetailsForm *window = form.Details()->Open(5);
        if (!window) {
            std::fprintf(stderr, "movra-window-bench: the row opened no details\n");
            return 1;
        }
        window->grab();
        const double open = Milliseconds(Clock::now() - start);
        window->close();
        QApplication::processEvents();
        std::printf("%s round %d: plain %.1f ms, with details %.1f ms, details opened in %.1f ms, "
                    "%lld files\n",
            run == 0 ? "warm-up" : "timed", run, without, with, open,
            static_cast<long long>(form.Totals().FileCount));
        if (run == 0)
            continue;
        plain.push_back(without);
        gathering.push_back(with);
        opening.push_back(open);
        ratios.push_back(with / without);
    }
    std::printf("plain scan: median %.1f ms over %d scans\n", Median(plain), runs);
    std::printf("scan with details: median %.1f ms over %d scans\n", Median(gathering), runs);
    std::printf("with / plain: %.2f (medians), %.2f (median of the rounds' ratios)\n",
        Median(gathering) / Median(plain), Median(ratios));
    std::printf("details opened: median %.1f ms, slowest %.1f ms\n", Median(opening),
        *std::max_element(opening.begin(), opening.end()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    const bool details = arguments.size() > 1 && arguments.at(1) == QLatin1String("--details");
    if (details)
        arguments.removeAt(1);
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: movra-window-bench TREE RUNS JOBS [COMMAND...]\n");
        return 2;
    }
    const QString tree = QDir(arguments.at(1)).absolutePath();
    const int runs = std::max(1, arguments.at(2).toInt());
    const int jobs = std::max(0, arguments.at(3).toInt());
    std::vector<std::string> command;
    for (qsizetype i = 4; i < arguments.size(); ++i)
        command.push_back(QFile::encodeName(arguments.at(i)).toStdString());

    SetMessageDlgHook([](const MessageDlgRequest &request) {
        std::fprintf(stderr, "movra-window-bench: %s\n", qPrintable(request.Text));
        return mrOk;
    });

    TMovraForm1 form;
    form.SetJobs(jobs);
    form.show();
    auto *box = form.findChild<TDriveComboBox *>(QStringLiteral("DriveComboBox1"));
    while (form.VolumePending())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    box->SetVolumes({{QFile::encodeName(tree), tree}});
    while (form.VolumePending())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    auto *scanButton = form.findChild<QPushButton *>(QStringLiteral("BitBtn4"));
    auto *status = form.findChild<TLabel *>(QStringLiteral("Status"));
    if (details)
        return CompareDetails(form, scanButton, status, runs);
    QPushButton target;
    ClickProbe probe(&target);

    std::vector<double> times;
    std::vector<double> commandTimes;
    for (int run = 0; run <= runs; ++run) {
        if (!command.empty()) {
            const double elapsed = TimeCommand(command);
            if (elapsed < 0) {
                std::fprintf(stderr, "movra-window-bench: the command failed\n");
                return 1;
            }
            if (run > 0)
                commandTimes.push_back(elapsed);
        }
        if (run > 0)
            probe.Start(std::chrono::milliseconds(20));
        const auto start = Clock::now();
        scanButton->click();
        while (status->Caption() != QLatin1String("DONE"))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double elapsed = Milliseconds(Clock::now() - start);
        if (run > 0) {
            probe.Stop();
            times.push_back(elapsed);
        }
        std::printf("%s round %d: window %.1f ms, %lld files%s\n", run == 0 ? "warm-up" : "timed",
            run, elapsed, static_cast<long long>(form.Totals().FileCount),
            commandTimes.empty() || run == 0
                ? ""
                : qPrintable(
                    QStringLiteral(", command %1 ms").arg(commandTimes.back(), 0, 'f', 1)));
        QApplication::processEvents();
    }
    // Cancel during a scan, a third of the way through: from the click posted to "ABORTED".
    auto *cancelButton = form.findChild<QPushButton *>(QStringLiteral("BitBtn2"));
    const auto into = std::chrono::duration<double, std::milli>(Median(times) / 3);
    std::vector<double> cancels;
    for (int run = 0; run < runs; ++run) {
        scanButton->click();
        const auto start = Clock::now();
        while (Clock::now() - start < into && status->Caption() != QLatin1String("DONE"))
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (status->Caption() == QLatin1String("DONE"))
            continue;
        const auto postedAt = Clock::now();
        QMetaObject::invokeMethod(cancelButton, "click", Qt::QueuedConnection);
        while (status->Caption() != QLatin1String("ABORTED"))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        cancels.push_back(Milliseconds(Clock::now() - postedAt));
        QApplication::processEvents();
    }
    const std::vector<double> latencies = probe.Latencies();
    const double worst =
        latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    std::printf("window scan: median %.1f ms, fastest %.1f ms over %d scans\n", Median(times),
        *std::min_element(times.begin(), times.end()), runs);
    if (!commandTimes.empty()) {
        std::printf("command: median %.1f ms, fastest %.1f ms over %d runs\n", Median(commandTimes),
            *std::min_element(commandTimes.begin(), commandTimes.end()), runs);
        std::vector<double> ratios;
        for (size_t i = 0; i < times.size(); ++i)
            ratios.push_back(times[i] / commandTimes[i]);
        std::printf("window / command: %.2f (medians), %.2f (median of the rounds' ratios)\n",
            Median(times) / Median(commandTimes), Median(ratios));
    }
    std::printf("click latency: median %.2f ms, worst %.2f ms over %zu clicks\n", Median(latencies),
        worst, latencies.size());
    if (!cancels.empty()) {
        std::printf("cancel to ABORTED: median %.2f ms, worst %.2f ms over %zu cancels\n",
            Median(cancels), *std::max_element(cancels.begin(), cancels.end()), cancels.size());
    }
    return 0;
}
