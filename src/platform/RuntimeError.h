#pragma once

#include <QString>
#include <exception>
#include <string>

namespace kv {

// Error numbers the program's commands react to.
namespace Err {
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int DiskFull = 61;
constexpr int DeviceUnavailable = 68;
constexpr int DiskNotReady = 71;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int DialogCancelled = 32755;
constexpr int Registry = 1001;

// The classic description of a run-time error number ("File not found" for 53).
inline QString description(int number)
{
    switch (number) {
    case BadFileName: return QStringLiteral("Bad file name or number");
    case FileNotFound: return QStringLiteral("File not found");
    case DiskFull: return QStringLiteral("Disk full");
    case DeviceUnavailable: return QStringLiteral("Device unavailable");
    case DiskNotReady: return QStringLiteral("Disk not ready");
    case PathFileAccess: return QStringLiteral("Path/File access error");
    case PathNotFound: return QStringLiteral("Path not found");
    case DialogCancelled: return QStringLiteral("Cancel was selected.");
    default: return QStringLiteral("Application-defined or object-defined error");
    }
}
} // namespace Err

// A run-time error with a number and a description, as the commands expect to trap them.
class RuntimeError : public std::exception
{
public:
    // The error with its classic description (Err::description).
    explicit RuntimeError(int number) : RuntimeError(number, Err::description(number)) {}
    RuntimeError(int number, QString description)
        : m_number(number), m_description(std::move(description)), m_what(m_description.toStdString())
    {}

    int number() const { return m_number; }
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_number;
    QString m_description;
    std::string m_what;
};

} // namespace kv
