#include "RestyledDelegate.h"

TRestyledDelegate::TRestyledDelegate(QAbstractItemDelegate* inner, TRestyle restyle, QObject* parent)
    : QStyledItemDelegate(parent), m_inner(inner), m_restyle(std::move(restyle)) {}

void TRestyledDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem restyled(option);
    m_restyle(restyled, index);
    m_inner->paint(painter, restyled, index);
}

QSize TRestyledDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return m_inner->sizeHint(option, index);
}

QWidget* TRestyledDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    return m_inner->createEditor(parent, option, index);
}

void TRestyledDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    m_inner->setEditorData(editor, index);
}

void TRestyledDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    m_inner->setModelData(editor, model, index);
}

void TRestyledDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    m_inner->updateEditorGeometry(editor, option, index);
}

bool TRestyledDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    return m_inner->editorEvent(event, model, option, index);
}
