// The language server's time from a change to its diagnostics, on programs of 1000 and
// 10 000 lines: kvls runs as a process (checks at once, --debounce-ms 0), each change is
// written whole as an editor sends it, and the clock stops when the diagnostics of that
// change have been read. The floor is the analysis of the same text in this process.
//
//   bench_kvls KVLS [ROUNDS]

#include "korvane/ls/Analysis.h"
#include "korvane/ls/Framing.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the server as a child process joined by two pipes: send frames a JSON message and writes it
// to the child's stdin, next reads the child's stdout until the reader holds a whole frame and
// parses its body, and the destructor closes stdin, sends SIGTERM and reaps the child.
struct Server {
    pid_t pid = -1;
    int in = -1, out = -1;
    korvane::ls::FrameReader reader{std::size_t(1) << 30};

    explicit Server(const char *program)
    {
        int toChild[2], fromChild[2];
        // If a pipe fails, pid, in and out stay -1: the destructor does nothing, send's write
        // fails and returns, and next answers null, so main reports no diagnostics.
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        pid = fork();
        // The child must not keep the write end of its own stdin or the read end of its stdout, or
        // closing `in` in the parent would never reach it as end of input.
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            execl(program, program, "--debounce-ms", "0", static_cast<char *>(nullptr));
            // If execl fails, the child exits and the parent's next read sees end of file.
            _exit(127);
        }
        // The parent drops the child's ends so that reading `out` returns 0 once the child is gone
        // rather than blocking.
        close(toChild[0]);
        close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
    }
    ~Server()
    {
        if (pid > 0) {
            close(in);
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    void send(const json &message)
    {
        const std::string bytes = korvane::ls::frame(message.dump());
        // A write may take only part of a large message, such as a 10 000-line program, so the
        // rest is written in turns; a failed write ends the send silently.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(in, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }
    json next()
    {
        char buffer[65536];
        // Answers null on end of file or a read error; json::parse throws on a malformed body.
        while (!reader.hasFrame()) {
            const ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0)
                return nullptr;
            reader.feed(buffer, static_cast<std::size_t>(n));
        }
        return json::parse(reader.next().body);
    }
    // Reads until the diagnostics of the document hold `count` findings.
    bool diagnostics(std::size_t count)
    {
        // Messages of other methods, and diagnostics with another count, are skipped; neither the
        // document's uri nor its version is checked.
        for (json m = next(); !m.is_null(); m = next())
            if (m.value("method", "") == "textDocument/publishDiagnostics" &&
                m["params"]["diagnostics"].size() == count)
                return true;
        return false;
    }
};

std::string program(int lines, bool mistake)
{
    std::string s = "Global all\nProblem Big\n   t = 0 ; y = 1\n";
    const int models = lines / 50;
    int n = 3;
    for (int i = 0; n < lines - models * 8 - 3; ++i, ++n) {
        s += "   x" + std::to_string(i) + " = " + std::to_string(i) + " * 2 + sin(" + std::to_string(i) + ")";
        s += (mistake && n == lines / 2) ? " *\n" : "\n";
    }
    for (int m = 0; m < models; ++m)
        s += "   Initiate Tavrun For M" + std::to_string(m) + " Equations y Of t Step 0.1 To 1\n";
    s += "End Problem\n";
    for (int m = 0; m < models; ++m)
        s += "Model M" + std::to_string(m) + "\n   Equations\n      y' = -y\n   End Equations\n   E = y*y\nEnd Model\n";
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_kvls KVLS [ROUNDS]\n");
        return 64;
    }
    // A non-numeric ROUNDS gives atoi 0, raised to 1.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    // With SIGPIPE ignored, a write to a server that has exited fails with an error instead of
    // ending this process.
    signal(SIGPIPE, SIG_IGN);
    for (int lines : {1000, 10000}) {
        Server server(argv[1]);
        server.send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}});
        server.next();
        const std::string good = program(lines, false), bad = program(lines, true);
        server.send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                     {"params", {{"textDocument", {{"uri", "file:///big.kv"}, {"languageId", "korvane"}, {"version", 1}, {"text", good}}}}}});
        // The clean text must first publish an empty list, which shows the server answers at all.
        if (!server.diagnostics(0)) {
            std::fprintf(stderr, "bench_kvls: no diagnostics from %s\n", argv[1]);
            return 1;
        }
        std::vector<double> change, floor;
        for (int r = 0; r < rounds; ++r) {
            // Even rounds send the faulty text and expect one finding, odd rounds the clean text
            // and none, so each change alters the diagnostics; versions start at 2 after didOpen's
            // 1.
            const bool mistake = r % 2 == 0;
            const auto start = Clock::now();
            server.send({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
                         {"params", {{"textDocument", {{"uri", "file:///big.kv"}, {"version", r + 2}}},
                                     {"contentChanges", json::array({{{"text", mistake ? bad : good}}})}}}});
            if (!server.diagnostics(mistake ? 1 : 0))
                return 1;
            change.push_back(ms(Clock::now() - start));

            // Constructing the Document analyses the same text in this process; a finding count
            // other than the server's expected one ends the run with 1.
            const auto f0 = Clock::now();
            const korvane::ls::Document doc(mistake ? bad : good);
            floor.push_back(ms(Clock::now() - f0));
            if (doc.findings().size() != (mistake ? 1u : 0u))
                return 1;
        }
        // The analysis median is raised to 1e-6 ms so the ratio never divides by zero.
        std::printf("lines=%d bytes=%zu change_to_diagnostics_ms=%.2f analysis_ms=%.2f ratio=%.2f\n", lines, good.size(),
                    median(change), median(floor), median(change) / std::max(median(floor), 1e-6));
    }
    return 0;
}
