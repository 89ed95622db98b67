#pragma once
// The protocol's framing on a byte stream: header lines ("Content-Length: N"), a blank
// line, then N bytes of JSON. Knows nothing of Korvane nor of JSON.

#include <cstddef>
#include <deque>
#include <string>

namespace korvane::ls {

struct Frame {
    enum class Kind {
        Message,         // body holds the message
        MissingLength,   // a header block without Content-Length, or a line that is no header
        TooLarge,        // the body (size bytes) is over the limit; it was passed over
    };
    Kind kind = Kind::Message;
    std::string body;
    std::size_t size = 0;
};

class FrameReader {
public:
    explicit FrameReader(std::size_t maxBody) : m_maxBody(maxBody) {}

    // Takes the next bytes of the stream; whole frames are then ready in next().
    void feed(const char *data, std::size_t n);
    bool hasFrame() const { return !m_ready.empty(); }
    Frame next();

private:
    static constexpr std::size_t kMaxHeaderLine = 8192;

    enum class State { Headers, Body, Skip };
    State m_state = State::Headers;
    std::size_t m_maxBody;
    std::string m_line;
    bool m_lineTooLong = false;
    bool m_hasLength = false;
    bool m_junk = false;          // a bad line was reported; quiet until the next good one
    std::size_t m_length = 0;
    std::size_t m_remaining = 0;
    std::string m_body;
    std::deque<Frame> m_ready;

    void headerLine(std::string line);
};

// A message with its header, ready to write.
std::string frame(const std::string &body);

} // namespace korvane::ls
