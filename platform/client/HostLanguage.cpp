/*
 * Chooses the language of the interface and puts it into effect for the whole application. Select
 * settles on a code from the command line and the setting, and Install loads the matching
 * catalogues and sets the default locale through LocaleFor. Codes are trimmed and put in lower
 * case before use, so " EN " and "en" are the same.
 */
#include "HostLanguage.h"

#include "HostLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTranslator>

namespace HostLanguage {

namespace {
QString Normal(const QString& language) {
    return language.trimmed().toLower();
}
} // namespace

QString Select(const QString& option, const QString& setting) {
    // An option of blanks counts as not given, so the setting gets its turn.
    if (!Normal(option).isEmpty()) return Normal(option);
    if (!Normal(setting).isEmpty()) return Normal(setting);
    return QString::fromLatin1(SourceLanguage);
}

QString Setting(const QSettings& settings) {
    return settings.value(QLatin1String(SettingKey)).toString();
}

QLocale LocaleFor(const QString& language, const QLocale& system) {
    const QLocale chosen(Normal(language).isEmpty() ? QString::fromLatin1(SourceLanguage) : Normal(language));
    // With "en" chosen, a system locale of en_GB is kept whole, while et_EE gives way to plain
    // English.
    return system.language() == chosen.language() ? system : chosen;
}

QList<QTranslator*> Install(const QString& language, QObject* owner, const QString& folder) {
    QList<QTranslator*> installed;
    const QString lang = Normal(language);
    if (!lang.isEmpty() && lang != QLatin1String(SourceLanguage)) {
        const QDir dir(folder);
        const QStringList files =
            dir.entryList({QStringLiteral("*_%1.qm").arg(lang)}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            auto* translator = new QTranslator(owner);
            if (!translator->load(dir.filePath(file)) || !QCoreApplication::installTranslator(translator)) {
                qCWarning(lcHost).noquote() << "translation" << dir.filePath(file) << "not loaded";
                // A translator that failed is left out of the result, so the list holds installed
                // ones only. If none remains, the locale below falls back to Estonian along with
                // the texts.
                delete translator;
                continue;
            }
            installed << translator;
        }
        if (installed.isEmpty())
            qCWarning(lcHost).noquote()
                << "no translation for" << lang << "in" << folder << "; the texts stay Estonian";
    }
    // Here and only here: every date and number shown takes the default, in the language the
    // texts are in.
    QLocale::setDefault(
        LocaleFor(installed.isEmpty() ? QString::fromLatin1(SourceLanguage) : lang, QLocale::system()));
    return installed;
}

} // namespace HostLanguage
