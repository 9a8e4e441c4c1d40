#include "plugin/ReplyErrors.h"

#include "HostStrings.h"
#include "resources/SoyalStrings.h"

namespace {

struct TConstraintText {
    const char* Name;
    const char* Text;
};

// The constraint and exception names the site database reports, with what the operator reads.
const TConstraintText Constraints[] = {
    {"EX_SOYAL_3", "Liiga palju gruppe valitud (lubatud kuni 12 gruppi igas kanalis)"},
    {"EX_SOYAL_4", "Liiga palju grupiväliseid uksi määratud (lubatud kuni 8 ust kanali kohta)"},
    {"EX_SOYAL_5", "Sobilik kaardi indeks on vahemikus 1 kuni 15000!"},
    {"EX_SOYAL_6", "Liiga palju lifti uksi samast kanalist"},
    {"CHK_ACCESS_CARDS_NUMBER", "Vigane kaardi number!"},
    {"UNQ_ACCESS_CARDS_NUMBER", "Antud kaardi number on juba määratud!"},
    {"UNQ_ACCESS_CARDS_POS", "Antud kaardi indeks on juba määratud!"},
    {"UNQ_ACCESS_CARDS_SYNC_ID", "Imporditud kaard on juba olemas"},
    {"ACCESS_DOORS_CHNL_DOOR_NR", "Ukse number on juba kasutusel"},
    {"UNQ_ACCESS_GROUPS_INDEX", "Grupi indeks on juba kasutusel"},
    {"PK_ACCESS_GROUP_DOOR_TEMPLATES", "Malli nimi on juba kasutusel"},
    {"UNQ_ACCESS_NODES_1", "Sõlme indeks on juba kasutusel"},
    {"UNQ_ACCESS_CHANNELS_1", "Sama aadressiga kanal on juba olemas!"},
};

} // namespace

void TranslateReplyError(const QString& message, QString& text) {
    if (message.contains(QLatin1String("UNQ_SYS_OBJECTS_NAME"))) {
        const struct {
            const char* View;
            QString Kind;
        } views[] = {{"VW_ACCESS_NODES", SoyalStrings::Node()},
                     {"VW_ACCESS_DOORS", SoyalStrings::Node()},
                     {"VW_ACCESS_CHANNELS", SoyalStrings::Channel()}};
        for (const auto& v : views)
            if (message.contains(QLatin1String(v.View))) text = HostStrings::UniqueNameError().arg(v.Kind);
    }
    for (const TConstraintText& c : Constraints)
        if (message.contains(QLatin1String(c.Name))) text = QString::fromUtf8(c.Text);
}
