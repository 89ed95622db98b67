// kvls: the Korvane language server, for any editor that speaks the Language Server
// Protocol over standard input and output.
//
//   kvls [--stdio] [--debounce-ms N] [--max-message-bytes N]
//
// --debounce-ms: how long a document must rest before it is checked (150 by default).
// --max-message-bytes: a longer message is passed over with an error reply
// (256 MiB by default).

#include "Server.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

int usage(const char *what)
{
    if (what)
        std::fprintf(stderr, "kvls: %s\n", what);
    std::fprintf(what ? stderr : stdout,
                 "usage: kvls [--stdio] [--debounce-ms N] [--max-message-bytes N]\n"
                 "The Korvane language server; it speaks the Language Server Protocol on\n"
                 "standard input and output.\n");
    return what ? 64 : 0;
}

bool number(const char *text, unsigned long long &to)
{
    if (!text || !*text)
        return false;
    char *end = nullptr;
    errno = 0;
    to = std::strtoull(text, &end, 10);
    return errno == 0 && *end == 0 && text[0] != '-';
}

void writeAll(const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;   // the client has gone; the end of its input follows
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

int main(int argc, char **argv)
{
    korvane::ls::ServerOptions options;
    std::size_t maxMessage = 256u << 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        unsigned long long v = 0;
        if (a == "--stdio")
            continue;
        if (a == "--help")
            return usage(nullptr);
        if (a == "--debounce-ms" || a == "--max-message-bytes") {
            if (!number(i + 1 < argc ? argv[i + 1] : nullptr, v))
                return usage((a + " needs a whole number").c_str());
            ++i;
            if (a == "--debounce-ms")
                options.debounce = std::chrono::milliseconds(v);
            else
                maxMessage = static_cast<std::size_t>(v);
            continue;
        }
        return usage(("unknown option " + a).c_str());
    }

    korvane::ls::Server server([](const std::string &body) { writeAll(korvane::ls::frame(body)); }, options);
    // The reader never ends on its own (it waits in read()); it is left behind at exit.
    std::thread reader([&server, maxMessage] {
        korvane::ls::FrameReader frames(maxMessage);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            frames.feed(buffer, static_cast<std::size_t>(n));
            while (frames.hasFrame())
                server.post(frames.next());
        }
        server.postEnd();
    });
    reader.detach();
    const int status = server.run();
    std::fflush(stdout);
    // Neither the reader nor a check under way is waited for.
    std::_Exit(status);
}
