#include "users/CardPrivilegeDisplay.h"

#include "core/BufferProtocol.h"
#include "core/ServiceCommander.h"
#include "core/WireNames.h"
#include "plugin/SoyalAccess.h"
#include "ui/TreeList.h"

#include <QColor>
#include <QFont>
#include <algorithm>

// Any role but the foreground one is answered as a font, so callers must filter the roles first.
// DisabledBold gives both grey and bold.
QVariant PrivilegeStyleRole(TPrivilegeStyle style, int role) {
    if (role == Qt::ForegroundRole)
        return style == TPrivilegeStyle::Disabled || style == TPrivilegeStyle::DisabledBold
                   ? QVariant(QColor(Qt::gray))
                   : QVariant();
    if (style == TPrivilegeStyle::Default || style == TPrivilegeStyle::Disabled) return {};
    QFont font;
    font.setBold(style != TPrivilegeStyle::Removed);
    font.setStrikeOut(style == TPrivilegeStyle::Removed);
    return font;
}

QHash<qint32, int> QueryChannelCardCounts(const QList<Variant>& params) {
    QHash<qint32, int> counts;
    TSoyalAccess* plugin = SoyalAccess();
    const QString name(WireNames::Query::ChannelCardCounts);
    if (!plugin || !plugin->Online() || !plugin->QueryAvailable(name)) return counts;
    TBufferProtocol reply = plugin->Commander().Query(name, params);
    const TQueryResult result = TQueryResult::Read(reply);
    if (result.Columns < 2) return counts;
    for (int row = 0; row < result.Rows; ++row)
        counts.insert(result.Value(row, 0).ToInt(), result.Value(row, 1).ToInt());
    return counts;
}

void TCardCountDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QVariant count = index.data(Qt::DisplayRole);
    // A count of 0 is valid and gets an empty bar.
    if (!count.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    PaintProgressCell(painter, cell, MaxCardsPerChannel, count.toInt(), QString::number(count.toInt()));
}
