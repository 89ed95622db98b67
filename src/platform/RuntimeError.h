#pragma once

#include <QString>
#include <exception>
#include <string>

namespace kv {

// Error numbers the program's commands react to.
namespace Err {
constexpr int FileNotFound = 53;
constexpr int DeviceUnavailable = 68;
constexpr int DiskNotReady = 71;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int DialogCancelled = 32755;
constexpr int Registry = 1001;
} // namespace Err

// A run-time error with a number and a description, as the commands expect to trap them.
class RuntimeError : public std::exception
{
public:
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
