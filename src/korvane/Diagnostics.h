#pragma once
// Errors found before or during a run, each tied to a line of the program.

#include <string>
#include <vector>

namespace korvane {

struct Diagnostic {
    int line = 0;
    std::string message;
};

class Diagnostics {
public:
    static constexpr int kMaxReported = 25;

    void add(int line, std::string message)
    {
        if (full() || (line == m_lastLine && !m_items.empty() && m_items.back().message == message))
            return;
        m_lastLine = line;
        m_items.push_back({line, std::move(message)});
    }
    bool empty() const { return m_items.empty(); }
    const std::vector<Diagnostic> &items() const { return m_items; }
    bool full() const { return static_cast<int>(m_items.size()) >= kMaxReported; }

private:
    std::vector<Diagnostic> m_items;
    int m_lastLine = -1;
};

} // namespace korvane
