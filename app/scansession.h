#pragma once

#include "app/scanjob.h"
#include "core/scantotals.h"
#include "core/volume.h"
#include "core/walk.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Courier;
class QObject;

// The volume queries of one window, each on a thread of its own: a query that never returns (a
// FUSE daemon that blocks) holds up one thread, however often its volume is asked for again.
// While a query of a root runs, later asks of the same root wait for its answer instead of
// starting another.
class VolumeQueries
{
public:
    using Query = std::function<std::optional<movra::VolumeGeometry>(const std::string &)>;

    struct Answer
    {
        std::optional<movra::VolumeGeometry> Geometry;
        // The id of the mount that showed at the root once the query had answered; none where
        // the kernel gives no id.
        std::optional<uint64_t> MountShown;
    };

    // Answers are delivered on the receiver's thread.
    explicit VolumeQueries(QObject *receiver);
    ~VolumeQueries();

    // Asks for root's geometry through query and calls answered with it, unless the ask is
    // forgotten first. Returns the ask's ticket (never 0). When no thread can be started, the
    // answer (no geometry) is delivered all the same.
    uint64_t Ask(
        const std::string &root, const Query &query, std::function<void(const Answer &)> answered);
    // The ask's answer no longer matters; its query, if still running, stays the root's.
    void Forget(uint64_t ticket);
    // Queries started that have not answered yet.
    int Pending() const { return int(m_pending.size()); }

private:
    struct Waiter
    {
        uint64_t Ticket = 0;
        std::function<void(const Answer &)> Answered;
    };
    void Answered(const std::string &root, const Answer &answer);

    std::shared_ptr<Courier> m_courier;
    std::map<std::string, std::vector<Waiter>> m_pending;
    uint64_t m_lastTicket = 0;
};

// The scan life of the main window, without its widgets: the start-up look-up of the volume to
// start on, the query of the selected volume, and the scan (its own query, then the walk on
// threads beside the window) with the one place where it stops. The window tells the session
// what the user did and draws what the session holds whenever it reports a change.
//
//     LookingUp --answered--> Idle <--answered-- Querying
//                              |  ^                 ^ Select()
//                       Scan() v  | Stop(...)       |
//                            Scanning --------------'
//
// Stop() is the one end of a scan: Done with the walk's totals, Aborted (Cancel, Exit, the
// window closed) with the walkers' last counts, VolumeGone (the selected mount went) with none,
// Failed (the walk threw, or no thread could be started) with the last counts and the reason.
// A walk stuck in the kernel is abandoned there; nothing it or an abandoned query delivers later
// reaches the window.
class ScanSession
{
public:
    enum class State { LookingUp, Idle, Querying, Scanning };
    enum class Ending { Done, Aborted, VolumeGone, Failed };
    // What the session reports to the window, on the receiver's thread.
    enum class Event {
        // The start-up look-up answered: LookUpRoot() or LookUpFailure().
        LookedUp,
        // The selected volume's answer came (its figures, or a failure that keeps the last).
        VolumeRead,
        // In lockstep: a copy waits to be drawn; the window refreshes and calls Drawn().
        Published,
        // The scan stopped: LastEnding().
        Stopped,
    };

    struct Settings
    {
        VolumeQueries::Query Query = movra::QueryVolume;
        // Walking threads; 1 walks in directory order.
        int Jobs = 1;
        // Files between two refreshes, by the volume's own row.
        std::array<int64_t, movra::RowCount> RefreshPeriods {1, 1, 1, 1, 1, 1, 1};
        // The engine's walk unless set.
        ScanJob::Walk Walker;
        bool Lockstep = false;
        // The breakdown the walk gathers besides the totals, and who takes its results (one per
        // cluster size) with the walk's report and the root walked, through the courier given to
        // Scan().
        std::optional<movra::BreakdownSettings> Breakdown;
        std::function<void(
            std::shared_ptr<ScanJob::Gathered>, const movra::WalkReport &, const std::string &)>
            BreakdownReady;
    };

    ScanSession(QObject *receiver, std::function<void(Event)> listener);
    ~ScanSession();

    Settings &Configure() { return m_settings; }

    // Resolves path to the mount root that holds it, on a thread of its own: resolving touches
    // every directory on the way, and one on a dead mount never answers. A directory that no
    // listed mount holds (inside a plain chroot) lies on the top directory of its filesystem,
    // which is then the root, marked as not listed. From Idle only.
    void LookUp(const std::string &path);
    // The user chose a volume (also the same one again): its query starts, or joins the one of
    // the same root still running. The totals are cleared. Ignored while scanning. mountId is the
    // kernel's id of the mount at root when it was chosen; none where root is no mount point, and
    // then the volume is never taken for gone.
    void Select(const std::string &root, std::optional<uint64_t> mountId);
    // Starts a scan of the selected volume: its query again, then the walk. False, and nothing
    // happens, while looking up or scanning. A selected volume unmounted since it was chosen
    // stops at once with VolumeGone. The breakdowns come through breakdownCourier, also after
    // the scan was stopped, until its owner withdraws it.
    bool Scan(std::shared_ptr<Courier> breakdownCourier = nullptr);
    // Ends a running scan as Aborted; nothing outside a scan.
    void Cancel();
    // Reads the walkers' latest copies into Totals(); true if the file count moved. Also ends the
    // scan as Failed when the walk failed without being able to say so.
    bool Refresh();
    // In lockstep: the copies read by the last Refresh() have been drawn.
    void Drawn();

    State CurrentState() const { return m_state; }
    bool Scanning() const { return m_state == State::Scanning; }
    // Whether the walk runs: the scan's query has answered.
    bool Walking() const { return m_job != nullptr; }

    const std::string &SelectedRoot() const { return m_root; }
    // True while the selected volume's figures are awaited (a query of the drive box or of the
    // scan): the figures held are another volume's, or an earlier answer's.
    bool VolumeAwaited() const { return m_ticket != 0 || m_state == State::LookingUp; }
    // The last successful answer's figures, none before any. They stay through failed queries.
    const std::optional<movra::VolumeGeometry> &Geometry() const { return m_geometry; }
    int64_t Capacity() const { return m_geometry ? m_geometry->Capacity() : 0; }
    // The volume's own row, 0 to 6: 0 until an answer matches a row, then kept through answers
    // that fail or match no row.
    int CurrentRow() const { return m_currentRow; }

    // The totals of the running scan as last read, or of the last scan.
    const movra::ScanTotals &Totals() const { return m_totals; }
    // What the last scan could not read and whether it was cancelled.
    const movra::WalkReport &LastWalk() const { return m_walk; }
    // How the last scan ended; none before the first, and again after Select().
    std::optional<Ending> LastEnding() const { return m_ending; }
    // Why the last scan failed, for Failed.
    const std::string &Failure() const { return m_failure; }

    const std::optional<std::string> &LookUpRoot() const { return m_lookUpRoot; }
    const std::string &LookUpFailure() const { return m_lookUpFailure; }
    // The canonical form of the path looked up where it is a directory, else empty.
    const std::string &LookUpFolder() const { return m_lookUpFolder; }
    // Whether the mount table lists the root found.
    bool LookUpListed() const { return m_lookUpListed; }
    // How many of this session's queries have not answered.
    int QueriesPending() const { return m_queries.Pending(); }

private:
    void AskForVolume();
    void VolumeAnswered(const VolumeQueries::Answer &answer);
    void StartWalk();
    void Stop(Ending ending, const movra::ScanTotals &totals, const movra::WalkReport &walk);
    void Stop(Ending ending);
    void ForgetQuery();
    bool SelectedVolumeGone(std::optional<uint64_t> mountShown) const;
    void Report(Event event);

    QObject *m_receiver;
    std::function<void(Event)> m_listener;
    Settings m_settings;
    VolumeQueries m_queries;

    State m_state = State::Idle;
    std::string m_root;
    std::optional<uint64_t> m_mountId;
    // The ask whose answer is awaited for the selected volume, 0 when none is.
    uint64_t m_ticket = 0;
    std::optional<movra::VolumeGeometry> m_geometry;
    int m_currentRow = 0;

    std::shared_ptr<ScanJob> m_job;
    std::shared_ptr<Courier> m_breakdownCourier;
    uint64_t m_generation = 0;
    movra::ScanTotals m_totals;
    movra::WalkReport m_walk;
    std::optional<Ending> m_ending;
    std::string m_failure;

    std::shared_ptr<Courier> m_lookUp;
    std::optional<std::string> m_lookUpRoot;
    std::string m_lookUpFailure;
    std::string m_lookUpFolder;
    bool m_lookUpListed = true;
};
