#pragma once

// Memory of a process tree, and waits on the event loop (for a condition,
// for the machine to go quiet), for the benchmarks that measure whole
// programs: this one with its web-engine helpers, or another program it
// started.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>

// Summed memory, in KiB, of a process and all its descendants: resident
// set (shared pages counted in every process) and proportional set (shared
// pages divided among their users).
struct TreeMemory {
    qint64 rss = 0;
    qint64 pss = 0;
    int processes = 0;
};

inline TreeMemory treeMemory(qint64 root)
{
    QHash<qint64, qint64> parentOf;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) continue;
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = status.readAll();
        // pid (comm) state ppid ...: comm may hold blanks, so count from ")".
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        parentOf[pid] = fields.value(1).toLongLong();
    }
    auto field = [](const QByteArray& text, const QByteArray& name) {
        const int at = text.indexOf("\n" + name);
        if (at < 0) return qint64(0);
        return text.mid(at + name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    };
    TreeMemory total;
    for (auto it = parentOf.constBegin(); it != parentOf.constEnd(); ++it) {
        qint64 p = it.key();
        for (int depth = 0; p > 0 && depth < 16; ++depth, p = parentOf.value(p, 0)) {
            if (p != root) continue;
            QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
            if (rollup.open(QIODevice::ReadOnly)) {
                const QByteArray text = "\n" + rollup.readAll();
                total.rss += field(text, "Rss:");
                total.pss += field(text, "Pss:");
                ++total.processes;
            }
            break;
        }
    }
    return total;
}

// Samples a tree's memory (this process's by default) every 100 ms while
// alive; keeps the peak.
struct PeakSampler {
    TreeMemory peak;
    qint64 root;
    QTimer timer;
    explicit PeakSampler(qint64 rootProcess = QCoreApplication::applicationPid())
        : root(rootProcess)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { sample(); });
        timer.start(100);
    }
    void sample()
    {
        const TreeMemory now = treeMemory(root);
        peak.rss = qMax(peak.rss, now.rss);
        peak.pss = qMax(peak.pss, now.pss);
    }
    void report(benchmark::State& state) const
    {
        state.counters["peak_tree_rss_MiB"] = double(peak.rss) / 1024.0;
        state.counters["peak_tree_pss_MiB"] = double(peak.pss) / 1024.0;
    }
};

// Runs the event loop until `done` or `limitMs` has passed. The loop sleeps
// between events: a spinning wait would take a whole CPU from the pages
// being measured.
inline bool waitFor(const std::function<bool()>& done, int limitMs = 60000)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || clock.elapsed() > limitMs) loop.quit();
    });
    poll.start(1);
    loop.exec();
    return met;
}

// Busy share of all CPUs since the previous call, from /proc/stat.
inline double cpuBusySinceLast()
{
    static qint64 lastBusy = 0;
    static qint64 lastTotal = 0;
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> f = stat.readLine().simplified().split(' ');
    qint64 total = 0;
    for (qsizetype i = 1; i < f.size(); ++i) total += f[i].toLongLong();
    const qint64 busy = total - f.value(4).toLongLong() - f.value(5).toLongLong(); // idle, iowait
    const double share = total > lastTotal ? double(busy - lastBusy) / double(total - lastTotal) : 1.0;
    lastBusy = busy;
    lastTotal = total;
    return share;
}

// Lets the previous round die down (renderer processes exiting, caches
// written) so that every round starts on a quiet machine: returns once the
// CPUs have been under 10% busy for half a second, or after 20 seconds.
inline void settle()
{
    QElapsedTimer clock;
    clock.start();
    cpuBusySinceLast();
    int quiet = 0;
    while (quiet < 2 && clock.elapsed() < 20000) {
        QElapsedTimer slice;
        slice.start();
        waitFor([&] { return slice.elapsed() >= 250; });
        quiet = cpuBusySinceLast() < 0.10 ? quiet + 1 : 0;
    }
}
