/*
 * Replaces the text of a database refusal with a sentence for the operator, found by looking for
 * known constraint names in the message. A duplicate object name is handled first, since its
 * wording depends on the view involved; the table of constraints is then searched and may
 * overwrite that result.
 */
#include "plugin/ReplyErrors.h"

#include "resources/SoyalStrings.h"
#include "ui/HostStrings.h"

#include <QCoreApplication>

namespace {

struct TConstraintText {
    const char* Name;
    // The macro just marks the literal for translation and leaves it unchanged. Its context must
    // equal the one passed to translate below, or the lookup fails and the source text is shown.
    const char* Text;
};

// The constraint and exception names the site database reports, with what the operator reads. The
// names are the database's and stay; the texts are translated when a refusal is shown.
const TConstraintText Constraints[] = {
    {"EX_SOYAL_3",
     QT_TRANSLATE_NOOP("ReplyErrors", "Liiga palju gruppe valitud (lubatud kuni 12 gruppi igas kanalis)")},
    {"EX_SOYAL_4",
     QT_TRANSLATE_NOOP("ReplyErrors",
                       "Liiga palju grupiväliseid uksi määratud (lubatud kuni 8 ust kanali kohta)")},
    {"EX_SOYAL_5", QT_TRANSLATE_NOOP("ReplyErrors", "Sobilik kaardi indeks on vahemikus 1 kuni 15000!")},
    {"EX_SOYAL_6", QT_TRANSLATE_NOOP("ReplyErrors", "Liiga palju lifti uksi samast kanalist")},
    {"CHK_ACCESS_CARDS_NUMBER", QT_TRANSLATE_NOOP("ReplyErrors", "Vigane kaardi number!")},
    {"UNQ_ACCESS_CARDS_NUMBER", QT_TRANSLATE_NOOP("ReplyErrors", "Antud kaardi number on juba määratud!")},
    {"UNQ_ACCESS_CARDS_POS", QT_TRANSLATE_NOOP("ReplyErrors", "Antud kaardi indeks on juba määratud!")},
    {"UNQ_ACCESS_CARDS_SYNC_ID", QT_TRANSLATE_NOOP("ReplyErrors", "Imporditud kaard on juba olemas")},
    {"ACCESS_DOORS_CHNL_DOOR_NR", QT_TRANSLATE_NOOP("ReplyErrors", "Ukse number on juba kasutusel")},
    {"UNQ_ACCESS_GROUPS_INDEX", QT_TRANSLATE_NOOP("ReplyErrors", "Grupi indeks on juba kasutusel")},
    {"PK_ACCESS_GROUP_DOOR_TEMPLATES", QT_TRANSLATE_NOOP("ReplyErrors", "Malli nimi on juba kasutusel")},
    {"UNQ_ACCESS_NODES_1", QT_TRANSLATE_NOOP("ReplyErrors", "Sõlme indeks on juba kasutusel")},
    {"UNQ_ACCESS_CHANNELS_1", QT_TRANSLATE_NOOP("ReplyErrors", "Sama aadressiga kanal on juba olemas!")},
};

} // namespace

void TranslateReplyError(const QString& message, QString& text) {
    // One constraint guards the names of several kinds of object, so the view named in the same
    // message tells which kind to put in the sentence. If none of these views occurs, the text is
    // left alone.
    if (message.contains(QLatin1String("UNQ_SYS_OBJECTS_NAME"))) {
        const struct {
            const char* View;
            QString Kind;
        } views[] = {{"VW_ACCESS_NODES", SoyalStrings::NodeKind()},
                     {"VW_ACCESS_DOORS", SoyalStrings::NodeKind()},
                     {"VW_ACCESS_CHANNELS", SoyalStrings::ChannelKind()}};
        for (const auto& v : views)
            if (message.contains(QLatin1String(v.View))) text = HostStrings::UniqueNameError().arg(v.Kind);
    }
    // Names match as substrings and the loop does not stop at a hit. If a new name contains an
    // existing one, both rows match, so the longer name must stand later in the table.
    for (const TConstraintText& c : Constraints)
        if (message.contains(QLatin1String(c.Name)))
            text = QCoreApplication::translate("ReplyErrors", c.Text);
}
