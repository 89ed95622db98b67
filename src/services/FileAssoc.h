#pragma once

#include <QString>

#include "platform/Registry.h"

namespace kv {

struct Context;

// File types of extensions in the HKEY_CLASSES_ROOT registry. Nothing here reports a
// failure: an entry that cannot be written is skipped, a read that fails yields "".
namespace FileAssoc {

// Writes, in this order: ".<ext>" = program; program = description;
// program\DefaultIcon = icon & ",0" (only with an icon); program\shell\open\command =
// "<dir>\<program>" %1. The directory gets one trailing backslash.
void CreateAssociation(Context& ctx, const QString& extension, const QString& directory,
                       const QString& program, const QString& description, const QString& iconFile);

// The file type ".<ext>" is registered to, or "" when none.
QString GetAssociation(Context& ctx, const QString& extension);

// A text value read into a 255-character buffer, blanks trimmed from both ends. The default
// when the key does not exist, the value is missing, blank or does not fit the buffer.
QString ReadRegistryValue(Context& ctx, RootKey root, const QString& keyPath, const QString& valueName,
                          const QString& defaultValue);

} // namespace FileAssoc
} // namespace kv
