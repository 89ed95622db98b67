/*
 * Formats numbers with printf conversions and builds the run's printed text and the plot files,
 * both with CR LF line ends. Output collects lines in one string and remembers whether the last
 * line was empty, so blank never stacks two blank lines. plotFileText writes the optional comment
 * header lines, then right-aligned column names, then the thinned rows.
 */
#include "Output.h"

#include <cstdio>

namespace korvane {

std::string formatG(double value, int width, int precision)
{
    char buf[64];
    // The width and precision are passed as arguments to "*"; snprintf truncates anything longer
    // than the 64-byte buffer.
    std::snprintf(buf, sizeof buf, "%*.*G", width, precision, value);
    return buf;
}

std::string formatE(double value, int width, int precision)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*E", width, precision, value);
    return buf;
}

void Output::line(const std::string &text)
{
    m_text += text;
    m_text += "\r\n";
    m_lastBlank = text.empty();
}

void Output::blank()
{
    if (!m_lastBlank)
        line("");
}

std::string plotFileText(const PlotData &plot)
{
    constexpr std::size_t kMaxLines = 1000;
    std::string out;
    if (!plot.title.empty())
        out += "# Title: " + plot.title + "\r\n";
    if (!plot.colours.empty()) {
        out += "# Colour: ";
        for (std::size_t i = 0; i < plot.colours.size(); ++i)
            out += (i ? ", " : "") + plot.colours[i];
        out += "\r\n";
    }
    for (const auto &c : plot.columns) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "%14s", c.c_str());
        out += buf;
    }
    out += "\r\n";
    const std::size_t n = plot.rows.size();
    // stride is n divided by 1000, rounded up. Example n=2501: stride 3 keeps rows 0, 3, …, 2499,
    // plus row 2500 as the last, 835 rows in all.
    const std::size_t stride = n == 0 ? 1 : (n + kMaxLines - 1) / kMaxLines;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % stride != 0 && i + 1 != n)
            continue;
        for (double v : plot.rows[i])
            out += formatG(v, 14, 6);
        out += "\r\n";
    }
    return out;
}

} // namespace korvane
