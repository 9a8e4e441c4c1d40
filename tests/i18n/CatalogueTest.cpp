// The English catalogues: the texts are written in Estonian in the code, and every one of them must
// have a finished English translation that keeps its arguments. lupdate, run over the sources into
// copies of the catalogues, tells whether a text is missing from them or left over.
#include "core/Exceptions.h"
#include "model/AccessEventTexts.h"
#include "model/SoyalConst.h"
#include "plugin/ReplyErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// One `<message>` of a catalogue. Context, Source and Comment together identify it (see Key); the
// remaining fields describe the state of its translation.
struct TMessage {
    QString Context;
    QString Source;
    QString Comment;
    // A value other than empty is a fault to CatalogueFaults, which also uses it as the fault's
    // wording.
    QString Type; // of the translation: empty when finished
    bool Numerus = false;
    QStringList Translations; // one, or one per plural form
};

// The result of a parse. Messages read before a parse error stay in the list, so a filled list
// does not prove that the whole file was read; Error tells that.
struct TCatalogue {
    QString Language;
    QString SourceLanguage;
    QList<TMessage> Messages;
    QString Error;
};

// An element's text as lupdate writes it: characters XML cannot carry (the carriage return of a
// "\r\n") stand as <byte value="xd"/> elements inside it.
QString ReadText(QXmlStreamReader& xml) {
    // The reader must stand on the element's start tag. On success it is left on the matching end
    // tag, so the caller's next readNext() goes on behind the element.
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement() && xml.name() == u"byte") {
            QStringView value = xml.attributes().value(QLatin1String("value"));
            bool ok = false;
            // An "x" prefix means hexadecimal, otherwise the number is decimal: "xd" gives mid(1)
            // = "d", which is 13 in base 16, and "13" gives 13 as well.
            const uint code = value.startsWith(u'x') ? value.mid(1).toUInt(&ok, 16) : value.toUInt(&ok);
            if (!ok) {
                // A raised error makes atEnd() true, so the loop in ParseCatalogue stops too, and
                // the message ends up in the catalogue's Error.
                xml.raiseError(QStringLiteral("bad byte value"));
                break;
            }
            text += QChar(char16_t(code));
            // Reads past `</byte>`. Without this the next end tag seen would be that of the byte
            // element, and the text would be cut off there.
            xml.skipCurrentElement();
        } else if (xml.isEndElement()) {
            break;
        }
    }
    return text;
}

// Walks the file once. The context name is remembered for the messages under it, and each message
// is filled field by field between its start and end tags.
TCatalogue ParseCatalogue(const QByteArray& data) {
    TCatalogue catalogue;
    QXmlStreamReader xml(data);
    QString context;
    TMessage message;
    bool inMessage = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The name is a view into the reader's own data, so it is compared before a branch
            // reads further.
            const QStringView name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == u"TS") {
                catalogue.Language = attributes.value(QLatin1String("language")).toString();
                catalogue.SourceLanguage = attributes.value(QLatin1String("sourcelanguage")).toString();
            } else if (name == u"name" && !inMessage) {
                context = xml.readElementText();
            } else if (name == u"message") {
                inMessage = true;
                // Starts from an empty message, so that a comment or translations of the previous
                // one cannot carry over.
                message = TMessage{};
                message.Context = context;
                message.Numerus = attributes.value(QLatin1String("numerus")) == u"yes";
            } else if (inMessage && name == u"source") {
                message.Source = ReadText(xml);
            } else if (inMessage && name == u"comment") {
                message.Comment = ReadText(xml);
            } else if (inMessage && name == u"translation") {
                // The attribute is taken before ReadText moves the reader on to the element's
                // content.
                message.Type = attributes.value(QLatin1String("type")).toString();
                // A plural translation holds only `<numerusform>` children, which the main loop
                // picks up one at a time. Calling ReadText here would swallow the first form,
                // together with the white space before it. For a plain message an empty element
                // still adds one empty string, so it is reported as an empty translation and not
                // as a missing one.
                if (!message.Numerus) message.Translations << ReadText(xml);
            } else if (inMessage && name == u"numerusform") {
                message.Translations << ReadText(xml);
            }
        } else if (xml.isEndElement() && xml.name() == u"message") {
            // Added at the end tag, so a message that the file breaks off in the middle of is left
            // out.
            catalogue.Messages << message;
            inMessage = false;
        } else if (xml.isEndElement() && xml.name() == u"context") {
            context.clear();
        }
    }
    // Covers malformed XML, a file that ends too early and the bad byte values raised in ReadText.
    if (xml.hasError())
        catalogue.Error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return catalogue;
}

TCatalogue ReadCatalogue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened comes back as a catalogue with an Error. Its languages are
        // empty as well, so CatalogueFaults lists those faults beside it.
        TCatalogue missing;
        missing.Error = QStringLiteral("cannot read %1").arg(path);
        return missing;
    }
    return ParseCatalogue(file.readAll());
}

QString Key(const TMessage& m) {
    // Gives for example `[TOther] "Kustuta" (a user)`. The three values go into one arg() call
    // because that replaces all markers in a single pass; with chained calls a "%1" inside the
    // source text would be taken for a marker and overwritten by the next value.
    return QStringLiteral("[%1] \"%2\"%3")
        .arg(m.Context, m.Source, m.Comment.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m.Comment));
}

// The numbered arguments of a text, each once: "%1 of %2" gives {%1, %2}.
QSet<QString> Arguments(const QString& text, bool numerus) {
    // The capture leaves out the "%" and the "L", so %L1 and %1 count as the same argument. A "%s"
    // is not matched, so a comparison of these sets does not notice when one is lost.
    static const QRegularExpression argument(QStringLiteral("%L?(\\d+|n)"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& m : argument.globalMatch(text))
        if (m.captured(1) != u"n" || numerus) found.insert(m.captured(1));
    return found;
}

// Everything that keeps a catalogue from being shipped, one line per fault.
QStringList CatalogueFaults(const TCatalogue& catalogue) {
    // Faults come in a fixed order: reading error, languages, then the messages in file order. The
    // tests below rely on that order.
    QStringList faults;
    if (!catalogue.Error.isEmpty()) faults << QStringLiteral("not readable: ") + catalogue.Error;
    if (catalogue.Language != u"en")
        faults << QStringLiteral("language is \"%1\", not en").arg(catalogue.Language);
    if (catalogue.SourceLanguage != u"et")
        faults << QStringLiteral("source language is \"%1\", not et").arg(catalogue.SourceLanguage);
    QSet<QString> keys;
    for (const TMessage& m : catalogue.Messages) {
        const QString key = Key(m);
        // The same source under another context or with another comment has a different key and is
        // no duplicate.
        if (keys.contains(key)) faults << QStringLiteral("twice: ") + key;
        keys.insert(key);
        if (m.Source.isEmpty()) faults << QStringLiteral("no source text: ") + key;
        if (m.Type == u"unfinished") {
            faults << QStringLiteral("unfinished: ") + key;
            // Nothing more is checked, so an unfinished entry gives one such line whether its
            // translation is empty or already has text.
            continue;
        }
        // Any other type, such as "vanished", is reported under its own name: "vanished: [TWindow]
        // "Vana"".
        if (!m.Type.isEmpty()) {
            faults << QStringLiteral("%1: ").arg(m.Type) + key;
            continue;
        }
        if (m.Translations.isEmpty()) faults << QStringLiteral("no translation: ") + key;
        // The plural forms are checked one by one, so each must carry the source's arguments, the
        // singular included: "one card" for "%n kaarti" would be a fault.
        for (const QString& t : m.Translations) {
            if (t.trimmed().isEmpty()) {
                faults << QStringLiteral("empty translation: ") + key;
            } else if (Arguments(t, m.Numerus) != Arguments(m.Source, m.Numerus)) {
                faults << QStringLiteral("arguments differ in \"%1\": ").arg(t) + key;
            }
        }
    }
    return faults;
}

QStringList Catalogues() {
    // The build passes the paths as one string separated by "|". Empty parts are skipped, so a
    // separator at the end does not yield a path without a name.
    return QString::fromUtf8(SOYAL_CATALOGUES).split(u'|', Qt::SkipEmptyParts);
}

std::string Lines(const QStringList& lines) {
    return lines.join(u'\n').toStdString();
}

// --- the checker itself, on a small catalogue with one of each fault -------------------------------

const char* const FaultyCatalogue = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="et">
<context>
    <name>TWindow</name>
    <message>
        <source>Lae seaded</source>
        <translation>Upload settings</translation>
    </message>
    <message>
        <source>Kustuta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sulge</source>
        <translation type="unfinished">Close</translation>
    </message>
    <message>
        <source>Tühi</source>
        <translation></translation>
    </message>
    <message>
        <source>%1 sõlme %2 kanalis</source>
        <translation>%1 nodes</translation>
    </message>
    <message>
        <source>Vana</source>
        <translation type="vanished">Old</translation>
    </message>
    <message numerus="yes">
        <source>%n kaarti</source>
        <translation>
            <numerusform>%n card</numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TOther</name>
    <message>
        <source>Kustuta</source>
        <comment>a user</comment>
        <translation>Delete</translation>
    </message>
</context>
</TS>
)";

TEST(CatalogueCheck, NamesEachFaultOnce) {
    const TCatalogue catalogue = ParseCatalogue(FaultyCatalogue);
    ASSERT_TRUE(catalogue.Error.isEmpty()) << catalogue.Error.toStdString();
    // Eight messages with six faults: the first and the last are in order. The last repeats the
    // source "Kustuta", but its context and comment differ, so it must not be reported as a
    // duplicate.
    ASSERT_EQ(catalogue.Messages.size(), 8);
    EXPECT_EQ(catalogue.Messages.last().Context, QStringLiteral("TOther"));
    EXPECT_EQ(catalogue.Messages.last().Comment, QStringLiteral("a user"));
    // The list is compared in order, so it follows the messages of the sample. Of the two plural
    // forms only the empty second one gives a line.
    const QStringList expected = {
        QStringLiteral("unfinished: [TWindow] \"Kustuta\""),
        QStringLiteral("unfinished: [TWindow] \"Sulge\""),
        QStringLiteral("empty translation: [TWindow] \"Tühi\""),
        QStringLiteral("arguments differ in \"%1 nodes\": [TWindow] \"%1 sõlme %2 kanalis\""),
        QStringLiteral("vanished: [TWindow] \"Vana\""),
        QStringLiteral("empty translation: [TWindow] \"%n kaarti\""),
    };
    EXPECT_EQ(CatalogueFaults(catalogue), expected) << Lines(CatalogueFaults(catalogue));
}

TEST(CatalogueCheck, RefusesOtherLanguagesAndBrokenFiles) {
    QByteArray german(FaultyCatalogue);
    // Only the language attribute matches; "sourcelanguage" has the value "et" and stays as it is.
    german.replace("language=\"en\"", "language=\"de\"");
    EXPECT_TRUE(
        CatalogueFaults(ParseCatalogue(german)).contains(QStringLiteral("language is \"de\", not en")));

    QByteArray cut(FaultyCatalogue);
    // Cutting before the first `</context>` leaves that element and TS open, so the parser reports
    // an early end. The reading error is the first fault in the list.
    cut.truncate(cut.indexOf("</context>"));
    EXPECT_TRUE(CatalogueFaults(ParseCatalogue(cut)).first().startsWith(u"not readable: "));
}

// --- the catalogues of the tree --------------------------------------------------------------------

TEST(Catalogues, EveryEntryHasAFinishedEnglishTranslation) {
    // Without the count an empty or shortened list would let the loop below pass with little or
    // nothing checked.
    ASSERT_EQ(Catalogues().size(), 4) << SOYAL_CATALOGUES;
    for (const QString& path : Catalogues()) {
        SCOPED_TRACE(path.toStdString());
        const QStringList faults = CatalogueFaults(ReadCatalogue(path));
        EXPECT_TRUE(faults.isEmpty()) << Lines(faults);
    }
}

// lupdate merges the sources' texts into a copy of each catalogue: a text it adds is missing from
// the catalogue, one it drops is left over there. Either way scripts/update-translations is due.
TEST(Catalogues, HoldExactlyTheTextsOfTheSources) {
    // Takes the updated copies and is deleted with its contents when the test ends.
    QTemporaryDir into;
    ASSERT_TRUE(into.isValid());
    QProcess update;
    // The system environment is kept and one variable added, so that bash and the script still
    // find their tools through PATH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(SOYAL_LUPDATE));
    update.setProcessEnvironment(environment);
    // Error output is merged in, so that the messages of the assertions below show why the script
    // failed.
    update.setProcessChannelMode(QProcess::MergedChannels);
    update.start(QStringLiteral("bash"),
                 {QStringLiteral(SOYAL_UPDATE_TRANSLATIONS), QStringLiteral("--into"), into.path()});
    // Waits up to two minutes. The result is also false when bash could not be started at all.
    ASSERT_TRUE(update.waitForFinished(120000)) << "lupdate did not finish";
    const QString output = QString::fromUtf8(update.readAll());
    // The exit code has a meaning only after a normal exit, so this is checked first.
    ASSERT_EQ(update.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(update.exitCode(), 0) << output.toStdString();

    QStringList written = QDir(into.path()).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    QStringList built;
    for (const QString& path : Catalogues())
        built << QFileInfo(path).fileName();
    // Sorted because the two lists are compared element by element, and the build's order need not
    // be that of the directory listing.
    built.sort();
    EXPECT_EQ(written, built) << "the script and the build know different catalogues";

    for (const QString& path : Catalogues()) {
        SCOPED_TRACE(path.toStdString());
        const TCatalogue committed = ReadCatalogue(path);
        const TCatalogue updated = ReadCatalogue(into.filePath(QFileInfo(path).fileName()));
        ASSERT_TRUE(updated.Error.isEmpty()) << updated.Error.toStdString();
        // Only the keys are compared. A changed translation is no difference here, while a changed
        // source, context or comment shows up as one text missing and one left over.
        QSet<QString> have;
        for (const TMessage& m : committed.Messages)
            have.insert(Key(m));
        QSet<QString> want;
        for (const TMessage& m : updated.Messages)
            want.insert(Key(m));
        QStringList missing = (want - have).values();
        QStringList leftOver = (have - want).values();
        // A set has no fixed order; sorting keeps the failure output the same from run to run.
        missing.sort();
        leftOver.sort();
        EXPECT_TRUE(missing.isEmpty()) << "texts in the sources but not in the catalogue:\n"
                                       << Lines(missing);
        EXPECT_TRUE(leftOver.isEmpty()) << "texts in the catalogue but no longer in the sources:\n"
                                        << Lines(leftOver);
    }
}

// The build compiles each catalogue into its library as ":/i18n/<name>.qm"; what a window reads
// through it must be what the file says.
TEST(Catalogues, CompiledIntoTheLibrariesAsWritten) {
    for (const QString& path : Catalogues()) {
        SCOPED_TRACE(path.toStdString());
        // Takes off the last suffix: "soyal_en.ts" is looked up as ":/i18n/soyal_en.qm".
        const QString resource = QStringLiteral(":/i18n/%1.qm").arg(QFileInfo(path).completeBaseName());
        ASSERT_TRUE(QFile::exists(resource)) << resource.toStdString();
        const TCatalogue catalogue = ReadCatalogue(path);
        // With no texts to compare, the presence of the resource is all that is checked.
        if (catalogue.Messages.isEmpty()) continue;
        QTranslator translator;
        ASSERT_TRUE(translator.load(resource));
        for (const TMessage& m : catalogue.Messages) {
            // A plural text would need a count to choose its form, and entries with a type or
            // without a translation are reported by EveryEntryHasAFinishedEnglishTranslation.
            if (!m.Type.isEmpty() || m.Numerus || m.Translations.isEmpty()) continue;
            const QByteArray comment = m.Comment.toUtf8();
            EXPECT_EQ(translator
                          .translate(m.Context.toUtf8().constData(), m.Source.toUtf8().constData(),
                                     comment.isEmpty() ? nullptr : comment.constData())
                          .toStdString(),
                      m.Translations.first().toStdString())
                << Key(m).toStdString();
        }
    }
}

// What a catalogue file says a text is in English.
QString EnglishOf(const QString& catalogueName, const char* context, const char* source) {
    // Returns the first entry with this context and source. The comment is not looked at, and of a
    // plural message the first form is given.
    for (const QString& path : Catalogues()) {
        if (QFileInfo(path).completeBaseName() != catalogueName) continue;
        for (const TMessage& m : ReadCatalogue(path).Messages)
            if (m.Context == QLatin1String(context) && m.Source == QString::fromUtf8(source) &&
                !m.Translations.isEmpty())
                return m.Translations.first();
    }
    // Fails the calling test without stopping it; the empty string returned then shows up in its
    // comparisons as well.
    ADD_FAILURE() << "no English for " << context << " \"" << source << "\"";
    return {};
}

// With the English catalogues installed, a refusal still finds its constraint name in the service's
// Estonian message and reads in English; without them it reads in Estonian.
TEST(Catalogues, RefusalsReadInTheInstalledLanguage) {
    const QString nodeIndexInUse =
        QStringLiteral("violation of UNIQUE KEY constraint \"UNQ_ACCESS_NODES_1\" on table \"ACCESS_NODES\"");
    const QString nameInUse = QStringLiteral("UNQ_SYS_OBJECTS_NAME: VW_ACCESS_CHANNELS");
    const QString badCard = QStringLiteral("12a");
    const auto refusalOf = [](const QString& message) {
        // Preset so that a message TranslateReplyError leaves alone shows as "unchanged" in the
        // comparison.
        QString text = QStringLiteral("unchanged");
        TranslateReplyError(message, text);
        return text;
    };
    const auto cardRefusal = [&] {
        try {
            CheckCardNumber(badCard, 0);
        } catch (const EDisplayError& e) {
            return e.Message();
        }
        // Reached when the card number was accepted; the empty string then fails the comparison
        // with the expected refusal.
        return QString();
    };

    // Read before a translator is installed, so these are the source texts themselves.
    EXPECT_EQ(refusalOf(nodeIndexInUse), QString::fromUtf8("Sõlme indeks on juba kasutusel"));
    EXPECT_EQ(refusalOf(nameInUse), QString::fromUtf8("Kanal sama nimega on juba olemas!"));
    EXPECT_EQ(cardRefusal(), QString::fromUtf8("\"12a\" ei ole vastuvõetav kaardi number!"));

    QTranslator plugin;
    QTranslator ui;
    ASSERT_TRUE(plugin.load(QStringLiteral(":/i18n/soyal_en.qm")));
    ASSERT_TRUE(ui.load(QStringLiteral(":/i18n/veskora_ui_en.qm")));
    // Both are needed: the refusal about a name takes its sentence from the ui catalogue and the
    // word for a channel from the plugin's.
    ASSERT_TRUE(QCoreApplication::installTranslator(&plugin));
    ASSERT_TRUE(QCoreApplication::installTranslator(&ui));
    // The expected English is read from the catalogue files and not written out here, so rewording
    // a translation does not break the test.
    const QString englishIndex =
        EnglishOf(QStringLiteral("soyal_en"), "ReplyErrors", "Sõlme indeks on juba kasutusel");
    // Built in two steps, as the refusal is: "Kanal" is translated first, then put in place of the
    // %1 of the translated sentence.
    const QString englishName =
        EnglishOf(QStringLiteral("veskora_ui_en"), "HostStrings", "%1 sama nimega on juba olemas!")
            .arg(EnglishOf(QStringLiteral("soyal_en"), "SoyalStrings", "Kanal"));
    const QString englishCard =
        EnglishOf(QStringLiteral("soyal_en"), "SoyalConst", "\"%1\" ei ole vastuvõetav kaardi number!")
            .arg(badCard);
    EXPECT_EQ(refusalOf(nodeIndexInUse), englishIndex);
    EXPECT_EQ(refusalOf(nameInUse), englishName);
    EXPECT_EQ(cardRefusal(), englishCard);
    // The tests that follow expect Estonian until they install a translator themselves.
    QCoreApplication::removeTranslator(&ui);
    QCoreApplication::removeTranslator(&plugin);
    // If the catalogue merely repeated the Estonian, the comparisons above would hold even with no
    // translation taking place.
    EXPECT_NE(englishIndex, QString::fromUtf8("Sõlme indeks on juba kasutusel"));
}

TEST(Catalogues, AccessEventsReadInTheInstalledLanguageAndOtherTextsAsTheyCame) {
    const QString refused = QString::fromUtf8(AccessEventTexts::TextOf(203)->Template);
    // Looks like an event template but has no translation, so it must come back unchanged even
    // with the translator installed.
    const QString stranger = QStringLiteral("Kaart %s: midagi muud");
    EXPECT_EQ(AccessEventTexts::Translated(refused), refused);

    QTranslator plugin;
    ASSERT_TRUE(plugin.load(QStringLiteral(":/i18n/soyal_en.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&plugin));
    // The three texts are read while the translator is installed and compared after it is removed;
    // EnglishOf reads the file and does not need it.
    const QString english = AccessEventTexts::Translated(refused);
    const QString in = AccessEventTexts::Translated(AccessEventTexts::DirectionText(0));
    const QString strangerRead = AccessEventTexts::Translated(stranger);
    QCoreApplication::removeTranslator(&plugin);

    EXPECT_EQ(english,
              EnglishOf(QStringLiteral("soyal_en"), "AccessEventTexts", refused.toUtf8().constData()));
    EXPECT_NE(english, refused);
    // The argument goes where the Estonian template had it.
    EXPECT_EQ(english.count(QLatin1String("%s")), 1);
    EXPECT_EQ(in, EnglishOf(QStringLiteral("soyal_en"), "AccessEventTexts", "Sisse"));
    EXPECT_EQ(strangerRead, stranger);
}

} // namespace

int main(int argc, char** argv) {
    // Installing translators needs an application object, and it has to live until the last test
    // has run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
