#pragma once

#include "UiExport.h"

#include <QStyledItemDelegate>
#include <functional>

// A column's own delegate with the style option changed before it draws: a grid marks rows (a
// colour, a font) while the cells keep their editors and their drawing.
class VESKORA_UI_EXPORT TRestyledDelegate : public QStyledItemDelegate {
public:
    using TRestyle = std::function<void(QStyleOptionViewItem& option, const QModelIndex& index)>;
    // The inner delegate stays its owner's; it must outlive this one.
    TRestyledDelegate(QAbstractItemDelegate* inner, TRestyle restyle, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QAbstractItemDelegate* m_inner;
    TRestyle m_restyle;
};
