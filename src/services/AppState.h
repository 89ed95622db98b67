#pragma once

#include <QString>

namespace kv {

// Installation paths, derived by Start_Path. None ends in a backslash.
struct InstallPaths
{
    QString ProgramDir;          // directory of the running executable (DOS form)
    QString ProgramSubDir;       // "\KV-Win"
    QString ToolsBaseDir;        // e.g. "C:\BK-Tools"
    QString InstalledProgramDir; // ToolsBaseDir & ProgramSubDir
    QString SolverEnv;           // value of "bnk-KV"
    QString UserDir;             // ProgramDir & "\User"
    QString DemoDir;             // ProgramDir & "\demos\all"
    QString AnswersDir;          // DemoDir & "\answers"
    QString PlotViewer;          // ProgramDir & "\..\plots.exe", the viewer beside the program folder
    QString SettingsFile;        // ProgramDir & "\KV-Win.ini"
};

// Program-wide text values shared by the commands, empty at start.
struct AppState
{
    InstallPaths paths;

    // Shared run state.
    QString CodeFileName;
    QString CodeFileDir;
    QString DataFileName;
    QString DataFileDir;
    QString DemoFlag;

    // File dialogs.
    QString AskedPath;
    QString LastFileName;
    QString LastFileDir;

    // The program folder would not take "KV-Win.ini" (a read-only installation): the user
    // was told, and File Exit no longer waits for the file.
    bool SettingsFileRefused = false;
};

} // namespace kv
