#pragma once

#include "core/Variant.h"
#include "users/CardPrivileges.h"

#include <QHash>
#include <QList>
#include <QStyledItemDelegate>
#include <QVariant>

// How the card privileges are shown: the styles of the rows, and the channels' card counts.

// The most cards a channel's controllers hold: the bar of the card count is full there.
constexpr int MaxCardsPerChannel = 15000;

// A style as a row's font (Qt::FontRole) or text colour (Qt::ForegroundRole); invalid for the
// view's own.
QVariant PrivilegeStyleRole(TPrivilegeStyle style, int role);

// The cards per channel from the service, of every channel or of the one given; none while the
// service does not offer the query to the account. A refusal raises.
QHash<qint32, int> QueryChannelCardCounts(const QList<Variant>& params);

// The card count of a channel row as a bar against the most cards a channel holds, with the
// number as its text; other rows show nothing there.
class TCardCountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
