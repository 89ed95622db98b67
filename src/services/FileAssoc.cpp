#include "services/FileAssoc.h"

#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"
#include "services/Context.h"

namespace kv::FileAssoc {

namespace {

constexpr qsizetype BufferChars = 255;

// Create or open the key, then set its default value; a key that cannot be made is skipped.
void setDefaultValue(Context& ctx, const QString& key, const QString& value)
{
    try {
        ctx.registry.createKey(RootKey::ClassesRoot, key);
        ctx.registry.setValue(RootKey::ClassesRoot, key, QString(), RegistryValue::fromText(value));
    } catch (const RuntimeError&) {
    }
}

// Blanks only, as the read has always trimmed; a tab stays part of the value.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

} // namespace

void CreateAssociation(Context& ctx, const QString& extension, const QString& directory,
                       const QString& program, const QString& description, const QString& iconFile)
{
    QString dir = directory;
    if (!dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('\\');

    setDefaultValue(ctx, QLatin1Char('.') + extension, program);
    setDefaultValue(ctx, program, description);
    if (!iconFile.isEmpty())
        setDefaultValue(ctx, program + QStringLiteral("\\DefaultIcon"), iconFile + QStringLiteral(",0"));
    setDefaultValue(ctx, program + QStringLiteral("\\shell\\open\\command"),
                    QLatin1Char('"') + dir + program + QStringLiteral("\" %1"));
}

QString GetAssociation(Context& ctx, const QString& extension)
{
    return ReadRegistryValue(ctx, RootKey::ClassesRoot, QLatin1Char('.') + extension, QString(), QString());
}

QString ReadRegistryValue(Context& ctx, RootKey root, const QString& keyPath, const QString& valueName,
                          const QString& defaultValue)
{
    if (!ctx.registry.keyExists(root, keyPath))
        return defaultValue;
    const std::optional<RegistryValue> value = ctx.registry.value(root, keyPath, valueName);
    if (!value || value->kind != ValueKind::Text)
        return defaultValue;
    // The data and its terminating zero must fit the buffer, counted in code-page bytes.
    if (cp1252::encode(value->text).size() + 1 > BufferChars)
        return defaultValue;
    QString text = trimBlanks(value->text);
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text.isEmpty() ? defaultValue : text;
}

} // namespace kv::FileAssoc
