#pragma once

#include <QList>
#include <QString>

#include "demos/DemoLists.h"

namespace kv {

struct Context;

// The demo browser's state and rules, apart from its widgets: the selected demo file,
// the browser directory, the sort state of each list and the buttons' enabled state.
class DemoBrowser
{
public:
    explicit DemoBrowser(Context& ctx);

    // The build before the lists are filled: paths refreshed, the settings marker made
    // when missing, "S&ubmit Demo" decided, browser directory and featured demo set.
    void build();

    // Creates "KV-Win.ini" with its one line when it is missing; an existing one is never
    // rewritten. A folder that cannot take it leaves the marker unmade; the user is told
    // once, and File Exit then ends the program without it.
    void ensureSettingsFile();

    bool submitEnabled() const { return m_submitEnabled; }

    QString selectedDemoFile() const { return m_selectedDemoFile; }
    void setSelectedDemoFile(const QString& file) { m_selectedDemoFile = file; }
    // A row was chosen: its ".kv", or a guide's ".txt".
    void selectRow(const QString& filename);

    QString browserDirectory() const { return m_browserDirectory; }
    void setBrowserDirectory(const QString& dir) { m_browserDirectory = dir; }

    struct Buttons
    {
        bool editEnabled = true;
        bool viewEnabled = true;
        bool operator==(const Buttons&) const = default;
    };
    // "&Edit Demo" and "View Answer" by the existence of the demo and of its answer.
    Buttons refreshButtons();

    // The answer that belongs to a demo file: ".kv" (or a guide's ".txt") becomes ".out".
    static QString answerName(const QString& demoFile);

    // The installation's demo folder, and its answers folder with a trailing backslash.
    QString demoDirectory() const;
    QString answersDirectory() const;

    QList<ListSort>& sorts() { return m_sorts; }

private:
    Context& m_ctx;
    QString m_selectedDemoFile;
    QString m_browserDirectory;
    bool m_submitEnabled = true;
    QList<ListSort> m_sorts;
};

} // namespace kv
