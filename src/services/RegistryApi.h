#pragma once

#include <QString>
#include <QVariant>

#include "platform/Registry.h"

namespace kv {

struct Context;

// Registry operations on the program's keys.
namespace mdlRegistryAPI {

inline const QString ProgramKey = QStringLiteral("Software\\Brannock\\KV-Win");
inline const QString MakerKey = QStringLiteral("Software\\Brannock");

bool KeyExists(Context& ctx, RootKey root, const QString& path);
// True when the key existed. Throws RuntimeError 1001 "Unable to create the registry key".
bool CreateKey(Context& ctx, RootKey root, const QString& path);
// kind 1 text (1024-byte buffer), 3 binary (4096-byte buffer), 4 number.
// The default when the key or value cannot be read; another kind throws 1001
// "Unsupported value type".
QVariant ReadValue(Context& ctx, RootKey root, const QString& path, const QString& name,
                   int kind, const QVariant& defaultValue);
// Silent when the key cannot be opened.
void WriteValue(Context& ctx, RootKey root, const QString& path, const QString& name,
                int kind, const QVariant& value);

// "fileIn" / "fileInPath" into CodeFileName / CodeFileDir; untouched without the program key.
void FetchCurrentFile(Context& ctx);
// Creates the program key when missing, then "FileInPath" := dir, "FileIn" := name.
void StoreCurrentFile(Context& ctx, const QString& name, const QString& dir);
// Creates the maker key when missing, then "ActivePath", "ProgramPath", "fileIn".
void PlotHandOver(Context& ctx, const QString& plotFileName, const QString& activeDir);

} // namespace mdlRegistryAPI
} // namespace kv
