#pragma once

#include <QList>
#include <QLocale>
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

// The locale of dates and numbers for the interface's language: the system's where it speaks that
// language (its country's customs stay), else the language's own.
QLocale LocaleFor(const QString& language, const QLocale& system);

// Makes the language's locale the default of every date and number shown, then installs a
// translator for every "<name>_<language>.qm" of the folder (each library and the host bring
// their own catalogue there), owned by owner; none for Estonian. The libraries must be loaded
// first: their catalogues are in their resources; the windows after, as they take the default
// locale when made.
QList<QTranslator*> Install(const QString& language, QObject* owner,
                            const QString& folder = QStringLiteral(":/i18n"));

} // namespace HostLanguage
