#pragma once
// Clocks for the scenario programs: wall and CPU time from a start, and the event loop run
// until the process is idle (CPU quiet), not one pass of it. See README.md.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Clock
{
    QElapsedTimer wall;
    double cpu0 = 0;
    void start()
    {
        cpu0 = cpuMs();
        wall.start();
    }
    double wallMs() const { return wall.nsecsElapsed() / 1e6; }
    double cpu() const { return cpuMs() - cpu0; }
};

struct Settled
{
    double wallMs;
    double cpuMs;
};

// Runs the event loop until the process has used under 1 % of a core for quietMs, and
// answers the wall and CPU time, since the clock's start, at which that quiet began.
inline Settled untilQuiet(const Clock& clock, double quietMs = 300)
{
    struct Sample
    {
        double wall;
        double cpu;
    };
    std::vector<Sample> samples{{clock.wallMs(), clock.cpu()}};
    Settled settled{};
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const Sample now{clock.wallMs(), clock.cpu()};
        samples.push_back(now);
        auto it = std::lower_bound(samples.begin(), samples.end(), now.wall - quietMs,
                                   [](const Sample& s, double ms) { return s.wall < ms; });
        if (it == samples.begin())
            return;
        if (now.cpu - it->cpu < quietMs * 0.01) {
            settled = {it->wall, it->cpu};
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return settled;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench
