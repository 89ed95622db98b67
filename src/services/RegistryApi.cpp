/*
 * Reads and writes registry values by the Windows value kinds REG_SZ, REG_BINARY and REG_DWORD on
 * top of the registry store. Each value is first turned into the raw bytes the API would return,
 * then checked against that kind's buffer size. Writes go only to keys that already exist, so the
 * current-file and plot hand-over routines create their key first.
 */
#include "services/RegistryApi.h"

#include <QtEndian>

#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"
#include "services/AppState.h"
#include "services/Context.h"

namespace kv::mdlRegistryAPI {

namespace {

constexpr int REG_SZ = 1;
constexpr int REG_BINARY = 3;
constexpr int REG_DWORD = 4;

// The value's data as the registry API hands it out: text in the code page with its
// terminating zero, a number as 4 little-endian bytes.
QByteArray rawData(const RegistryValue& v)
{
    switch (v.kind) {
    case ValueKind::Text: return cp1252::encode(v.text) + '\0';
    case ValueKind::Binary:
    case ValueKind::Typed: return v.bytes;
    case ValueKind::Number: {
        QByteArray bytes(4, '\0');
        // A number becomes its 4 bytes, least significant first, as a DWORD is stored.
        qToLittleEndian<qint32>(v.number, bytes.data());
        return bytes;
    }
    }
    return {};
}

} // namespace

bool KeyExists(Context& ctx, RootKey root, const QString& path)
{
    return ctx.registry.keyExists(root, path);
}

bool CreateKey(Context& ctx, RootKey root, const QString& path)
{
    return ctx.registry.createKey(root, path);
}

QVariant ReadValue(Context& ctx, RootKey root, const QString& path, const QString& name, int kind,
                   const QVariant& defaultValue)
{
    if (!ctx.registry.keyExists(root, path))
        return defaultValue;
    // This is checked only once the key exists: a missing key returns the default even for an
    // unsupported kind.
    if (kind != REG_SZ && kind != REG_BINARY && kind != REG_DWORD)
        throw RuntimeError(Err::Registry, QStringLiteral("Unsupported value type"));

    const auto value = ctx.registry.value(root, path, name);
    if (!value)
        return defaultValue;
    const QByteArray data = rawData(*value);

    switch (kind) {
    case REG_SZ:
        // A 1024-byte buffer: the text and its terminating zero must fit.
        if (data.isEmpty() || data.size() > 1024)
            return defaultValue;
        // The data ends in its terminating zero, which is dropped here: "abc" arrives as 4 bytes
        // and decodes to "abc".
        return cp1252::decode(data.left(data.size() - 1));
    case REG_BINARY:
        if (data.size() > 4096)
            return defaultValue;
        return data;
    default: { // REG_DWORD
        if (data.size() > 4)
            return defaultValue;
        QByteArray four = data;
        // Shorter data is padded with zero high bytes, so the two bytes 34 12 read as 0x1234.
        four.append(QByteArray(4 - data.size(), '\0'));
        return qFromLittleEndian<qint32>(four.constData());
    }
    }
}

void WriteValue(Context& ctx, RootKey root, const QString& path, const QString& name, int kind,
                const QVariant& value)
{
    // When the key is missing the write silently does nothing, so callers create the key
    // beforehand.
    if (!ctx.registry.keyExists(root, path))
        return;
    switch (kind) {
    case REG_SZ:
        // Stored in the code page: characters outside it come back as '?'.
        ctx.registry.setValue(root, path, name,
                              RegistryValue::fromText(cp1252::decode(cp1252::encode(value.toString()))));
        break;
    case REG_BINARY:
        ctx.registry.setValue(root, path, name, RegistryValue::fromBytes(value.toByteArray()));
        break;
    case REG_DWORD:
        ctx.registry.setValue(root, path, name, RegistryValue::fromNumber(value.toInt()));
        break;
    default:
        break; // another kind writes nothing
    }
}

void FetchCurrentFile(Context& ctx)
{
    // Without the program key the shared state keeps its current name and folder; with it, a
    // missing value reads as an empty string.
    if (!KeyExists(ctx, RootKey::CurrentUser, ProgramKey))
        return;
    ctx.state.CodeFileName = ReadValue(ctx, RootKey::CurrentUser, ProgramKey, QStringLiteral("fileIn"), REG_SZ,
                                       QString()).toString();
    ctx.state.CodeFileDir = ReadValue(ctx, RootKey::CurrentUser, ProgramKey, QStringLiteral("fileInPath"), REG_SZ,
                                      QString()).toString();
}

void StoreCurrentFile(Context& ctx, const QString& name, const QString& dir)
{
    // The key is created first because WriteValue writes nothing into a key that does not exist.
    if (!KeyExists(ctx, RootKey::CurrentUser, ProgramKey))
        CreateKey(ctx, RootKey::CurrentUser, ProgramKey);
    WriteValue(ctx, RootKey::CurrentUser, ProgramKey, QStringLiteral("FileInPath"), REG_SZ, dir);
    WriteValue(ctx, RootKey::CurrentUser, ProgramKey, QStringLiteral("FileIn"), REG_SZ, name);
}

void PlotHandOver(Context& ctx, const QString& plotFileName, const QString& activeDir)
{
    // The maker key is the program key without its last component.
    const QString makerKey = ProgramKey.left(ProgramKey.lastIndexOf(QLatin1Char('\\')));
    // A key without a backslash is kept whole, since left() with a negative count returns the
    // entire string.
    if (!KeyExists(ctx, RootKey::CurrentUser, makerKey))
        CreateKey(ctx, RootKey::CurrentUser, makerKey);
    WriteValue(ctx, RootKey::CurrentUser, makerKey, QStringLiteral("ActivePath"), REG_SZ, activeDir);
    // ProgramPath is the installed program folder, tools base plus program subfolder, not the
    // running program's own folder.
    WriteValue(ctx, RootKey::CurrentUser, makerKey, QStringLiteral("ProgramPath"), REG_SZ,
               ctx.state.paths.ToolsBaseDir + ctx.state.paths.ProgramSubDir);
    WriteValue(ctx, RootKey::CurrentUser, makerKey, QStringLiteral("fileIn"), REG_SZ, plotFileName);
}

} // namespace kv::mdlRegistryAPI
