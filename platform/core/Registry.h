#pragma once

#include "CoreExport.h"

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>

// Settings with registry-style paths ("\Settings\Soyal\Trees"), kept in QSettings. A key must be
// opened before values are read or written; values live in the open key.
class VESKORA_CORE_EXPORT TRegistry {
public:
    // The settings of this application (organisation and application names of the process).
    TRegistry();
    // A settings file of its own, for tests and tools.
    explicit TRegistry(const QString& iniFile);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Relative paths are taken below the open key; a leading backslash starts at the root. A key
    // exists once a value or a sub-key has been written under it (or it was created).
    bool OpenKey(const QString& path, bool canCreate);
    void CloseKey();
    const QString& CurrentPath() const { return m_current; }
    bool KeyExists(const QString& path) const;
    bool ValueExists(const QString& name) const;
    bool DeleteKey(const QString& path);
    bool DeleteValue(const QString& name);
    QStringList GetValueNames() const;
    QStringList GetKeyNames() const;

    bool ReadBool(const QString& name) const;
    int ReadInteger(const QString& name) const;
    double ReadFloat(const QString& name) const;
    QString ReadString(const QString& name) const;
    QByteArray ReadBinaryData(const QString& name) const;
    void WriteBool(const QString& name, bool value);
    void WriteInteger(const QString& name, int value);
    void WriteFloat(const QString& name, double value);
    void WriteString(const QString& name, const QString& value);
    void WriteBinaryData(const QString& name, const QByteArray& value);

    QSettings& Settings() { return *m_settings; }
    void Sync() { m_settings->sync(); }

private:
    QString Resolve(const QString& path) const;
    QString ValueKey(const QString& name) const;
    QVariant Read(const QString& name) const;
    std::unique_ptr<QSettings> m_settings;
    QString m_current; // settings group path with '/' separators, no leading slash
};
