/*
 * Keeps registry-style keys and values in QSettings under slash-separated names. OpenKey resolves
 * a path to a full key and stores it in m_current, which the value methods then put before the
 * name they are given. With no key open that prefix is empty and values sit at the root. The typed
 * readers share Read, which throws for a missing value.
 */
#include "Registry.h"

#include "Exceptions.h"

namespace {
// Marks a key that was created without values, so it exists for KeyExists.
const QString KeyMarker = QStringLiteral(".key");

// An empty side adds no separator, so a value at the root is "name" and not "/name".
QString Join(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + QLatin1Char('/') + b;
}
} // namespace

TRegistry::TRegistry() : m_settings(std::make_unique<QSettings>()) {}
TRegistry::TRegistry(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}
TRegistry::~TRegistry() = default;

// With "A/B" open, "C\D\" becomes "A/B/C/D" and "\C" becomes "C"; an empty path gives the open key
// itself.
QString TRegistry::Resolve(const QString& path) const {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = p.startsWith(QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : p.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts << part;
    const QString rel = parts.join(QLatin1Char('/'));
    return absolute ? rel : Join(m_current, rel);
}

QString TRegistry::ValueKey(const QString& name) const {
    return Join(m_current, name);
}

bool TRegistry::KeyExists(const QString& path) const {
    const QString key = Resolve(path);
    if (key.isEmpty()) return true;
    if (m_settings->contains(Join(key, KeyMarker))) return true;
    // The slash keeps "A/B" from being found through a sibling such as "A/BC".
    const QString prefix = key + QLatin1Char('/');
    const QStringList all = m_settings->allKeys();
    return std::any_of(all.begin(), all.end(), [&](const QString& k) { return k.startsWith(prefix); });
}

bool TRegistry::OpenKey(const QString& path, bool canCreate) {
    const QString key = Resolve(path);
    // The key is already complete; the leading slash stops Resolve from adding m_current again,
    // which would turn "A/B" into "A/A/B" with "A" open.
    if (!KeyExists(QLatin1Char('/') + key)) {
        if (!canCreate) return false;
        m_settings->setValue(Join(key, KeyMarker), true);
    }
    m_current = key;
    return true;
}

// Changes are written out first; afterwards relative paths start at the root.
void TRegistry::CloseKey() {
    m_settings->sync();
    m_current.clear();
}

bool TRegistry::DeleteKey(const QString& path) {
    const QString key = Resolve(path);
    // The root is refused, since QSettings::remove with an empty name would clear every setting.
    if (key.isEmpty() || !KeyExists(QLatin1Char('/') + key)) return false;
    m_settings->remove(key);
    return true;
}

bool TRegistry::ValueExists(const QString& name) const {
    return m_settings->contains(ValueKey(name));
}

bool TRegistry::DeleteValue(const QString& name) {
    if (!ValueExists(name)) return false;
    m_settings->remove(ValueKey(name));
    return true;
}

QStringList TRegistry::GetValueNames() const {
    // The group must be ended again before returning, because the other methods pass full keys
    // that QSettings would otherwise take below it.
    m_settings->beginGroup(m_current);
    QStringList names = m_settings->childKeys();
    m_settings->endGroup();
    names.removeAll(KeyMarker);
    return names;
}

QStringList TRegistry::GetKeyNames() const {
    m_settings->beginGroup(m_current);
    const QStringList names = m_settings->childGroups();
    m_settings->endGroup();
    return names;
}

QVariant TRegistry::Read(const QString& name) const {
    const QVariant v = m_settings->value(ValueKey(name));
    if (!v.isValid()) throw EConvertError(QStringLiteral("Registry value %1 does not exist").arg(name));
    return v;
}

bool TRegistry::ReadBool(const QString& name) const {
    return Read(name).toBool();
}

int TRegistry::ReadInteger(const QString& name) const {
    bool ok = false;
    // Text that parses is accepted, so a stored "42" reads as 42 while "abc" throws.
    const int v = Read(name).toInt(&ok);
    if (!ok) throw EConvertError(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v;
}

double TRegistry::ReadFloat(const QString& name) const {
    bool ok = false;
    const double v = Read(name).toDouble(&ok);
    if (!ok) throw EConvertError(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v;
}

QString TRegistry::ReadString(const QString& name) const {
    return Read(name).toString();
}
QByteArray TRegistry::ReadBinaryData(const QString& name) const {
    return Read(name).toByteArray();
}

void TRegistry::WriteBool(const QString& name, bool value) {
    m_settings->setValue(ValueKey(name), value);
}
void TRegistry::WriteInteger(const QString& name, int value) {
    m_settings->setValue(ValueKey(name), value);
}
void TRegistry::WriteFloat(const QString& name, double value) {
    m_settings->setValue(ValueKey(name), value);
}
void TRegistry::WriteString(const QString& name, const QString& value) {
    m_settings->setValue(ValueKey(name), value);
}
void TRegistry::WriteBinaryData(const QString& name, const QByteArray& value) {
    m_settings->setValue(ValueKey(name), value);
}
