/*
 * Keeps one fixed table from event code to Estonian template and serves two lookups over it: by
 * code when an event's text is needed, and by the text itself when a stored text is to be shown.
 * The strings are only marked for translation here, so they stay Estonian in the table, and the
 * source text doubles as the translation key. Translated is the one place that asks Qt for the
 * interface's language.
 */
#include "AccessEventTexts.h"

#include "model/AccessCommands.h"

#include <QCoreApplication>
#include <algorithm>

namespace AccessEventTexts {

namespace {
// Must equal the literal context in each QT_TRANSLATE_NOOP below. If the two differ, the lookup
// misses and translate hands back the Estonian source.
constexpr const char* Context = "AccessEventTexts";
constexpr const char* In = QT_TRANSLATE_NOOP("AccessEventTexts", "Sisse");
constexpr const char* Out = QT_TRANSLATE_NOOP("AccessEventTexts", "Välja");
} // namespace

const QList<TEventText>& Texts() {
    // Built on the first call and kept until the program ends, which is why TextOf may hand out
    // pointers into it. Rewording an entry cuts off rows stored with the old wording: Translated
    // no longer knows them and shows them as stored.
    static const QList<TEventText> texts = {
        {201, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: läbipääs lubatud"), true},
        {202, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: läbipääs keelatud, väljaspool lubatud aega"),
         true},
        {203, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: läbipääs keelatud, uks ei ole lubatud"), true},
        {204,
         QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: läbipääs keelatud, kaart või kasutaja ei kehti"),
         true},
        {205, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: läbipääs lubatud grupiväliselt"), true},
        {206, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: tundmatu kaart"), true},
        {207, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: läbipääs keelatud, vale PIN-kood"), true},
        {208, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: läbipääs keelatud, tagasipääsu keeld"), true},
        {209, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: läbipääs lubatud kaardi ja PIN-koodiga"),
         true},
        {210, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: valvuri ringkäik"), true},
        {211, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: sundkood"), true},
        {212, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: läbipääs lubatud, uks jäi avamata"), true},
        {213, QT_TRANSLATE_NOOP("AccessEventTexts", "Uks %s avati väljumisnupust"), false},
        {214, QT_TRANSLATE_NOOP("AccessEventTexts", "Uks avati jõuga: %s"), false},
        {215, QT_TRANSLATE_NOOP("AccessEventTexts", "Uks %s jäi liiga kauaks lahti"), false},
        {216, QT_TRANSLATE_NOOP("AccessEventTexts", "Uks %s: valve sisse lülitatud"), false},
        {217, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: valve välja lülitatud"), true},
        {218, QT_TRANSLATE_NOOP("AccessEventTexts", "Uks %s avati tarkvarast"), false},
        {229, QT_TRANSLATE_NOOP("AccessEventTexts", "Kaart %s: lifti korrus lubatud"), true},
        {266, QT_TRANSLATE_NOOP("AccessEventTexts", "Võrgu viga: %s"), false},
    };
    return texts;
}

const TEventText* TextOf(quint16 code) {
    const QList<TEventText>& texts = Texts();
    // Searched rather than indexed, as the codes have gaps: 218 is followed by 229, then 266.
    const auto it =
        std::find_if(texts.cbegin(), texts.cend(), [code](const TEventText& t) { return t.Code == code; });
    return it == texts.cend() ? nullptr : &*it;
}

QString DirectionText(quint8 direction) {
    // Any value other than Out reads as "Sisse".
    return QString::fromUtf8(direction == CardDirection::Out ? Out : In);
}

QString Translated(const QString& storedText) {
    // The whole text must match, with its %s still in place: "Kaart %s: tundmatu kaart" is
    // translated, while "Kaart 123: tundmatu kaart" comes back unchanged. The argument therefore
    // has to be filled in after this call.
    const QByteArray source = storedText.toUtf8();
    // Only the table's own texts are looked up, so an argument or a stranger's text is never
    // taken for a source text.
    const bool known = source == In || source == Out ||
                       std::any_of(Texts().cbegin(), Texts().cend(),
                                   [&](const TEventText& t) { return source == t.Template; });
    return known ? QCoreApplication::translate(Context, source.constData()) : storedText;
}

} // namespace AccessEventTexts
