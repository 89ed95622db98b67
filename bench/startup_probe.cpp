// Starts a program and watches it from outside, the way a user would time it: when its
// first top-level window is mapped on the X display, when its CPU use goes quiet, and its
// peak resident memory. Prints one line of key=value figures, then ends the program.
//
//   startup_probe [--quiet-window-ms N] [--timeout-ms N] -- program [args...]
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the whole process in nanoseconds: every thread, those that have already
// ended included (a thread that did a piece of start-up work and ended must still count),
// finer than the tick counts of /proc/<pid>/stat.
long long cpuNanos(pid_t pid)
{
    clockid_t clock;
    timespec ts{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0)
        return -1;
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long statusKb(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

bool ownedBy(xcb_connection_t* conn, xcb_window_t window, pid_t pid)
{
    static const char name[] = "_NET_WM_PID";
    auto* atomReply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, sizeof name - 1, name), nullptr);
    if (!atomReply)
        return false;
    const xcb_atom_t atom = atomReply->atom;
    free(atomReply);
    auto* reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    bool owned = false;
    if (reply && xcb_get_property_value_length(reply) >= 4)
        owned = *static_cast<uint32_t*>(xcb_get_property_value(reply)) == uint32_t(pid);
    free(reply);
    return owned;
}

} // namespace

int main(int argc, char** argv)
{
    double quietWindowMs = 400;
    double timeoutMs = 120000;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--quiet-window-ms" && first + 1 < argc)
            quietWindowMs = std::atof(argv[++first]);
        else if (arg == "--timeout-ms" && first + 1 < argc)
            timeoutMs = std::atof(argv[++first]);
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: startup_probe [--quiet-window-ms N] [--timeout-ms N] -- program [args...]\n");
        return 2;
    }

    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror("startup_probe: exec");
        _exit(127);
    }

    // CPU use is sampled every few milliseconds; the program has settled at the start of
    // the first window of quietWindowMs in which it used under 1 % of one core.
    struct Sample { double ms; long long cpu; };
    std::vector<Sample> samples;
    double mappedMs = -1;
    long long mappedCpu = -1; // CPU time used by the map: on a busy machine, the truer figure
    double settledMs = -1;
    long long settledCpu = 0;
    const long long quietBudget = static_cast<long long>(quietWindowMs * 1e6 * 0.01);
    bool exited = false;

    pollfd pfd{xcb_get_file_descriptor(conn), POLLIN, 0};
    while (settledMs < 0 && msSince(start) < timeoutMs) {
        poll(&pfd, 1, 2);
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mappedMs < 0) {
                auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (!map->override_redirect && ownedBy(conn, map->window, pid)) {
                    mappedMs = msSince(start);
                    mappedCpu = cpuNanos(pid);
                }
            }
            free(event);
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        const long long cpu = cpuNanos(pid);
        const double now = msSince(start);
        if (cpu >= 0)
            samples.push_back({now, cpu});
        if (mappedMs < 0 || samples.empty())
            continue;
        // The sample quietWindowMs ago, if the window is already covered.
        auto it = std::lower_bound(samples.begin(), samples.end(), now - quietWindowMs,
                                   [](const Sample& s, double ms) { return s.ms < ms; });
        if (it == samples.begin() || it->ms < mappedMs)
            continue;
        if (samples.back().cpu - it->cpu < quietBudget) {
            settledMs = it->ms;
            settledCpu = it->cpu;
        }
    }

    const long peakKb = statusKb(pid, "VmHWM");
    const long rssKb = statusKb(pid, "VmRSS");
    if (!exited) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) != pid; ++i)
            usleep(10000);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    xcb_disconnect(conn);

    if (mappedMs < 0 || settledMs < 0) {
        std::fprintf(stderr, "startup_probe: %s\n", exited ? "the program ended before it settled"
                                                           : "no window mapped and settled in time");
        return 1;
    }
    std::printf("mapped_ms=%.1f mapped_cpu_ms=%.1f settled_ms=%.1f cpu_ms=%.1f peak_rss_kb=%ld rss_kb=%ld\n", mappedMs,
                mappedCpu / 1e6, settledMs, settledCpu / 1e6, peakKb, rssKb);
    return 0;
}
