#pragma once
// The run's printed output in the layout of the stored demo answers, and the plot
// files (one heading line, then one line per point; CR LF line ends).

#include <string>
#include <vector>

namespace korvane {

// printf's %<width>.<precision>G and %<width>.<precision>E.
std::string formatG(double value, int width, int precision);
std::string formatE(double value, int width, int precision);

class Output {
public:
    void line(const std::string &text);
    // A blank line, unless the output already ends with one.
    void blank();
    const std::string &text() const { return m_text; }
    bool endsBlank() const { return m_lastBlank; }

private:
    std::string m_text;
    bool m_lastBlank = false;
};

struct PlotData {
    std::vector<std::string> columns;
    std::vector<std::vector<double>> rows;
    std::string title;
    std::vector<std::string> colours;
};

// The plot file's text; long runs keep every k-th point (and the last) so that a file
// holds at most about a thousand lines. The Plot statement's Title and Colour come first,
// on comment lines ("# Title: ...", "# Colour: Red, Blue") that older readers pass over.
std::string plotFileText(const PlotData &plot);

} // namespace korvane
