/*
 * Turns a raw byte stream into protocol frames, and frames outgoing bodies. feed() drives a
 * three-state machine: Headers gathers bytes up to each '\n' and hands the line to headerLine(),
 * which tracks Content-Length and, at the blank line, picks Body, Skip or an empty frame at once.
 * Body collects the announced bytes and Skip discards a body over the limit. Finished frames,
 * error kinds included, queue in m_ready for hasFrame() and next(). Bytes may arrive in chunks of
 * any size: a line or body cut between feed() calls continues on the next call.
 */
#include "Framing.h"

#include <algorithm>
#include <cctype>

namespace korvane::ls {

namespace {

// Case-insensitive equality of the whole of a with the whole NUL-terminated b; a prefix match such
// as "Content-Len" against "Content-Length" fails on the final length check.
bool sameWord(const std::string &a, const char *b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

} // namespace

void FrameReader::feed(const char *data, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        switch (m_state) {
        case State::Headers: {
            const char *nl = static_cast<const char *>(std::char_traits<char>::find(data + i, n - i, '\n'));
            const std::size_t end = nl ? static_cast<std::size_t>(nl - data) : n;
            // A line that never ends is kept only up to its limit.
            if (!m_lineTooLong) {
                // The line is capped at kMaxHeaderLine + 1 bytes, one more than allowed, so that
                // the next line can tell it overflowed. A 10000-byte line keeps 8193 bytes, and
                // later chunks of it append nothing until its '\n'.
                m_line.append(data + i, std::min(end - i, kMaxHeaderLine + 1 - std::min(m_line.size(), kMaxHeaderLine + 1)));
                m_lineTooLong = m_line.size() > kMaxHeaderLine;
            }
            i = nl ? end + 1 : n;
            if (nl) {
                std::string line;
                line.swap(m_line);
                if (m_lineTooLong)
                    line = "\x01";   // no header: reported as one
                m_lineTooLong = false;
                headerLine(std::move(line));
            }
            break;
        }
        case State::Body: {
            const std::size_t take = std::min(m_remaining, n - i);
            m_body.append(data + i, take);
            i += take;
            m_remaining -= take;
            if (m_remaining == 0) {
                // The frame's size is the announced length, which here equals the number of body
                // bytes gathered.
                m_ready.push_back({Frame::Kind::Message, std::move(m_body), m_length});
                m_body.clear();
                m_state = State::Headers;
            }
            break;
        }
        case State::Skip: {
            const std::size_t take = std::min(m_remaining, n - i);
            i += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = State::Headers;
            break;
        }
        }
    }
}

void FrameReader::headerLine(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty()) {
        if (m_hasLength) {
            // A length that overflowed while parsing is stored as the largest size_t, so it always
            // lands here as TooLarge.
            if (m_length > m_maxBody) {
                m_ready.push_back({Frame::Kind::TooLarge, {}, m_length});
                m_state = m_length ? State::Skip : State::Headers;
            } else if (m_length == 0) {
                // A zero-length body completes immediately and the reader stays in Headers.
                m_ready.push_back({Frame::Kind::Message, {}, 0});
            } else {
                m_body.reserve(m_length);
                m_state = State::Body;
            }
            m_remaining = m_length;
        } else if (!m_junk) {
            m_ready.push_back({Frame::Kind::MissingLength, {}, 0});
        }
        // Each header block starts fresh, so a length never carries over to the next message.
        m_hasLength = false;
        m_junk = false;
        return;
    }
    // "Name: value", the name made of letters, digits and '-'.
    const std::size_t colon = line.find(':');
    const bool header = colon != std::string::npos && colon > 0 &&
                        std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
                            return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
                        });
    if (!header) {
        if (!m_junk)
            m_ready.push_back({Frame::Kind::MissingLength, {}, 0});
        m_junk = true;
        m_hasLength = false;
        return;
    }
    if (m_junk) {
        m_junk = false;   // a good header begins a new block
        m_hasLength = false;
    }
    // Other headers are accepted and ignored. A later Content-Length replaces an earlier one, and
    // a malformed one clears m_hasLength even after a good one.
    if (sameWord(line.substr(0, colon), "Content-Length")) {
        std::size_t v = 0;
        bool digits = false, overflow = false;
        std::size_t k = colon + 1;
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
            ++k;
        for (; k < line.size() && std::isdigit(static_cast<unsigned char>(line[k])); ++k) {
            digits = true;
            // The test stops v before v * 10 + 9 could wrap. Once overflow is set, the remaining
            // digits are still consumed, so the line stays valid.
            if (v > (static_cast<std::size_t>(-1) - 9) / 10)
                overflow = true;
            else
                v = v * 10 + static_cast<std::size_t>(line[k] - '0');
        }
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
            ++k;
        // Only blanks may surround the digits: "Content-Length:  42 " gives 42, while "12a" or a
        // value with no digits leaves no length.
        m_hasLength = digits && k == line.size();
        m_length = overflow ? static_cast<std::size_t>(-1) : v;
    }
}

Frame FrameReader::next()
{
    // front() on an empty deque is undefined, so callers must see hasFrame() true first.
    Frame f = std::move(m_ready.front());
    m_ready.pop_front();
    return f;
}

std::string frame(const std::string &body)
{
    // The length counts bytes of body, as the reader on the other side expects.
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace korvane::ls
