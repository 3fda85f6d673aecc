#pragma once

#include <QHash>

class QObject;

// Window timers by identifier on one QObject: SetTimer with an identifier that already runs
// replaces that timer. The owner's timerEvent asks IdOf which of its timers fired and hands events
// that are not its own to its base class.
class TTimerSet
{
public:
    explicit TTimerSet(QObject *owner);
    TTimerSet(const TTimerSet &) = delete;
    TTimerSet &operator=(const TTimerSet &) = delete;
    ~TTimerSet();

    // Returns false when the system refuses the timer.
    bool SetTimer(int id, int milliseconds);
    // Returns false when no timer with that identifier runs.
    bool KillTimer(int id);
    void KillAll();
    bool Running(int id) const { return m_byId.contains(id); }

    // The identifier of the Qt timer qtTimerId, or -1 when it is not one of these.
    int IdOf(int qtTimerId) const;

private:
    QObject *m_owner;
    QHash<int, int> m_byId;
};
