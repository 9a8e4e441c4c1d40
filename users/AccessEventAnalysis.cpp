/*
 * Explains a card event as a list of conditions, each with a sign telling whether it held, and
 * shows the list in a dialog. QueryCardEventFacts fetches the facts of one log record from the
 * service, AnalyzeCardEvent turns them into lines without touching the plug-in or any widget, and
 * the dialog's constructor draws those lines and sizes the window to them. ShowAccessEventInfo
 * runs the whole path from a record's id.
 */
#include "users/AccessEventAnalysis.h"

#include "core/Exceptions.h"
#include "core/ServiceCommander.h"
#include "core/WireNames.h"
#include "plugin/SoyalAccess.h"
#include "ui/FormKit.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The context name must equal the one in the QT_TRANSLATE_NOOP marks at the callers, or the
// translation is not found.
QString Text(const char* source) {
    return QCoreApplication::translate("AccessEventAnalysis", source);
}

TAnalysisLine Line(const char* source, bool holds) {
    return {Text(source), holds};
}

} // namespace

// A null fact means there was nothing to judge: no card, no time limit, no privilege of its own,
// no group. That is why IsNull is asked before ToInt. A valid holder with a permitted card, null
// validity, null override, group permission 1 and group timezone 1 gets six lines, all holding.
QList<TAnalysisLine> AnalyzeCardEvent(const TCardEventFacts& facts) {
    QList<TAnalysisLine> lines;
    lines << (facts.UserValid ? Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Kasutaja kehtib"), true)
                              : Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Kasutaja ei kehti"), false));
    // The facts that follow are about the card, so an unknown one ends the explanation at two
    // lines.
    if (facts.CardPermission.IsNull()) {
        lines << Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Läbipääsukaarti ei leitud"), false);
        return lines;
    }
    // Neither a forbidden nor an expired card ends the list, so several reasons for a refusal can
    // stand together.
    lines << (facts.CardPermission.ToInt() > 0
                  ? Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Läbipääsukaart lubatud"), true)
                  : Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Läbipääsukaart keelatud"), false));
    // Of the values that are not null, 1 alone means still in time.
    if (facts.Validity.IsNull())
        lines << Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Läbipääsukaardil ei ole ajalist piirangut"),
                      true);
    else if (facts.Validity.ToInt() == 1)
        lines << Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Läbipääsukaart ei ole aegunud"), true);
    else
        lines << Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Läbipääsukaart on aegunud"), false);

    // The card's own privilege on the door outranks every group, so the groups are not looked at.
    if (!facts.DoorOverride.IsNull()) {
        // Zero forbids the door outright, so the time of the event no longer matters; another
        // value allows it within a timezone.
        if (facts.DoorOverride.ToInt() == 0) {
            lines << Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Uks keelatud grupiväliselt"), false);
            return lines;
        }
        lines << Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Uks lubatud grupiväliselt"), true);
        lines << (facts.InOverrideTimezone
                      ? Line(QT_TRANSLATE_NOOP("AccessEventAnalysis",
                                               "Sündmuse aeg ukse grupivälise õiguse ajatsoonis"),
                             true)
                      : Line(QT_TRANSLATE_NOOP("AccessEventAnalysis",
                                               "Sündmuse aeg väljaspool ukse grupivälise õiguse ajatsooni"),
                             false));
        return lines;
    }
    // Marked as holding, because having no privilege of its own does not refuse the card; the
    // groups decide next.
    lines << Line(
        QT_TRANSLATE_NOOP("AccessEventAnalysis", "Läbipääsukaardil ei ole grupivälist õigust uksele"), true);
    if (facts.GroupPermission.IsNull()) {
        lines << Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Ükski grupp ei luba ust"), false);
        return lines;
    }
    // Zero is a permission with an exception for holidays, not a refusal. Holiday is looked at in
    // this case alone.
    if (facts.GroupPermission.ToInt() == 0) {
        lines << Line(
            QT_TRANSLATE_NOOP("AccessEventAnalysis", "Ukse grupp lubab läbipääsu välja arvatud pühade ajal"),
            true);
        lines << (facts.Holiday
                      ? Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Sündmuse ajal oli püha"), false)
                      : Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Sündmuse ajal ei olnud püha"), true));
    } else {
        lines << Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Ukse grupp lubab läbipääsu"), true);
    }
    // A null timezone counts as outside.
    lines << (!facts.GroupTimezone.IsNull() && facts.GroupTimezone.ToInt() == 1
                  ? Line(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Sündmuse aeg ukse grupi ajatsoonis"), true)
                  : Line(QT_TRANSLATE_NOOP("AccessEventAnalysis",
                                           "Sündmuse aeg väljaspool ukse grupi ajatsooni"),
                         false));
    return lines;
}

TCardEventFacts QueryCardEventFacts(qint64 recordId) {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) throw EBugCheckError(QStringLiteral("QueryCardEventFacts: no plug-in"));
    TBufferProtocol reply = plugin->Commander().Query(QString(WireNames::Query::AnalyzeCardEvent),
                                                      TLogRecordQuery{recordId}.Params());
    const TQueryResult result = TQueryResult::Read(reply);
    // Tested before the columns, so an empty result is told to the operator as a missing record
    // and not as a reply of the wrong shape.
    if (result.Rows == 0)
        throw EDisplayError(Text(QT_TRANSLATE_NOOP("AccessEventAnalysis", "Logi kirje ei eksisteeri enam!")));
    if (result.Columns != TCardEventFacts::Columns)
        throw EBugCheckError(QStringLiteral("Unexpected query column count!"));
    // Takes the cells of the first row; a reply with more rows is not refused.
    return TCardEventFacts::FromRow(result.Values.mid(0, TCardEventFacts::Columns));
}

// The query runs before the dialog's base is built, so if it fails no window exists.
TDLGAccessEventInfo::TDLGAccessEventInfo(qint64 recordId, QWidget* parent)
    : TDLGAccessEventInfo(QueryCardEventFacts(recordId), parent) {}

TDLGAccessEventInfo::TDLGAccessEventInfo(const TCardEventFacts& facts, QWidget* parent)
    : TDialogBase(parent), clbResults(Named<QListWidget>(this, "clbResults")) {
    setObjectName(QStringLiteral("DLGAccessEventInfo"));
    setWindowTitle(tr("Läbipääsuvea analüüs"));
    auto* layout = new QVBoxLayout(this);
    clbResults->setSelectionMode(QAbstractItemView::NoSelection);
    clbResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(clbResults);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* btOk = Named<QPushButton>(this, "btOk", QCoreApplication::translate("FormKit", "OK"));
    btOk->setDefault(true);
    buttons->addButton(btOk, QDialogButtonBox::AcceptRole);
    connect(btOk, &QPushButton::clicked, this, Reported([this] { Accept(); }));
    layout->addWidget(buttons);
    const QIcon holds(QStringLiteral(":/icons/analysis/holds.svg"));
    const QIcon fails(QStringLiteral(":/icons/analysis/fails.svg"));
    const QList<TAnalysisLine> lines = AnalyzeCardEvent(facts);
    for (const TAnalysisLine& line : lines) {
        auto* item = new QListWidgetItem(line.Holds ? holds : fails, line.Text, clbResults);
        // Keeps the outcome on the item, where it can be read without comparing icons.
        item->setData(Qt::UserRole, line.Holds);
        // Enabled keeps the line from being drawn grey; leaving out the selectable and editable
        // flags keeps it plain text.
        item->setFlags(Qt::ItemIsEnabled);
    }
    // As wide as the longest line, so that none is cut off behind a scroll bar.
    const QMargins margins = layout->contentsMargins();
    // Room for the scroll bar is counted even when none shows, so its appearance does not cover
    // the text.
    const int width = clbResults->sizeHintForColumn(0) + 2 * clbResults->frameWidth() + margins.left() +
                      margins.right() + clbResults->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    resize(std::max(DesignedWidth, width), HeightFor(int(lines.size())));
    SetFirstField(btOk);
}

TDLGAccessEventInfo::~TDLGAccessEventInfo() = default;

// The 95 is five lines of 19, so growth starts smoothly: six lines give 19 * 6 + 260 - 95 = 279,
// one line more than 260.
int TDLGAccessEventInfo::HeightFor(int lines) {
    // Five lines fit the designed height; an unknown card's two lines never grow it.
    return lines > 5 ? LineHeight * lines + DesignedHeight - 95 : DesignedHeight;
}

void ShowAccessEventInfo(qint64 recordId) {
    TDLGAccessEventInfo dialog(recordId);
    dialog.Execute();
}
