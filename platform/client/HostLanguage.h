#pragma once

#include <QList>
#include <QString>

class QObject;
class QSettings;
class QTranslator;

// The language of the workstation's texts. Estonian is the language they are written in, so it
// needs no catalogue and is the default whatever the system locale.
namespace HostLanguage {

inline constexpr char SourceLanguage[] = "et";
// The setting that chooses the language, in the application's settings.
inline constexpr char SettingKey[] = "Ui/Language";

// The command-line option wins over the setting, the setting over Estonian.
QString Select(const QString& option, const QString& setting);
QString Setting(const QSettings& settings);

// Installs a translator for every "<name>_<language>.qm" of the folder (each library and the host
// bring their own catalogue there), owned by owner; none for Estonian. The libraries must be loaded
// first: their catalogues are in their resources.
QList<QTranslator*> Install(const QString& language, QObject* owner,
                            const QString& folder = QStringLiteral(":/i18n"));

} // namespace HostLanguage
