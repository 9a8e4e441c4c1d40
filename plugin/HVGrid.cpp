/*
 * Lays out and paints a grid of rows, each with captions on the left and several editors side by
 * side on the right. A row keeps its editors, captions and weights in parallel lists and calls the
 * grid back when they change. The grid turns the weights into rectangles through one division
 * routine, used for header and value cells alike, so captions and editors split in the same
 * proportions. Positions are worked out from the rows' current heights on every call, and nothing
 * is cached.
 */
#include "plugin/HVGrid.h"

#include <QPainter>
#include <QVariant>
#include <algorithm>
#include <numeric>

namespace {
constexpr const char* EditorIndexProperty = "HVGridEditorIndex";
constexpr int CellMargin = 2;
} // namespace

// Width 100 with weights 1, 1, 1 and separator 1 leaves 98 usable: the cells get 32, 32 and 34, so
// the last ends exactly at the area's right edge. An area too narrow for its gaps gives cells of
// width 0.
QList<QRect> THMultiEditorDivision::Divide(const QRect& area, const QList<int>& weights, int separator) {
    QList<QRect> cells;
    if (weights.isEmpty()) return cells;
    const int total = std::max(1, std::accumulate(weights.begin(), weights.end(), 0));
    const int usable = std::max(0, area.width() - separator * int(weights.size() - 1));
    int left = area.left();
    int used = 0;
    for (int i = 0; i < weights.size(); ++i) {
        const bool last = i == weights.size() - 1;
        const int width = last ? usable - used : usable * weights.at(i) / total;
        cells.append(QRect(left, area.top(), width, area.height()));
        used += width;
        left += width + separator;
    }
    return cells;
}

THMultiEditorRow::THMultiEditorRow(THVerticalGrid* grid, QString name)
    : m_grid(grid), m_name(std::move(name)) {}

// The index property is set before the append, while the list size still equals the new editor's
// position. All three lists must have grown before Relayout, which takes one cell per editor from
// the weights. The show call is needed because setParent hides a widget.
void THMultiEditorRow::AddEditor(QWidget* editor, const QString& caption, int weight) {
    editor->setParent(m_grid);
    editor->setProperty(EditorIndexProperty, int(m_editors.size()));
    if (!m_focusable) editor->setFocusPolicy(Qt::NoFocus);
    m_editors.append(editor);
    m_captions.append(caption);
    m_weights.append(std::max(1, weight));
    editor->show();
    m_grid->Relayout();
}

// Reads the property AddEditor left on the widget itself, so a child inside an editor gives -1
// here, while RowOf still finds its row.
int THMultiEditorRow::EditorIndex(const QWidget* editor) {
    const QVariant index = editor ? editor->property(EditorIndexProperty) : QVariant();
    return index.isValid() ? index.toInt() : -1;
}

void THMultiEditorRow::SetCaption(int index, const QString& caption) {
    m_captions[index] = caption;
    m_grid->update();
}

void THMultiEditorRow::SetShowOneCaption(bool one) {
    m_showOneCaption = one;
    m_grid->update();
}

void THMultiEditorRow::SetFocusable(bool focusable) {
    m_focusable = focusable;
    for (QWidget* editor : m_editors)
        editor->setFocusPolicy(focusable ? Qt::StrongFocus : Qt::NoFocus);
}

// Starts from one text line plus margins, so a widget without a size hint, which reports -1,
// cannot shrink the row.
int THMultiEditorRow::Height() const {
    int height = m_grid->fontMetrics().height() + 2 * CellMargin;
    for (const QWidget* editor : m_editors)
        height = std::max({height, editor->sizeHint().height(), editor->minimumSizeHint().height(),
                           editor->minimumHeight()});
    return height;
}

THVerticalGrid::THVerticalGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vgDayTimes"));
}

THVerticalGrid::~THVerticalGrid() = default;

// Rows are held by unique_ptr, so the returned pointer stays valid when later rows make the vector
// grow.
THMultiEditorRow* THVerticalGrid::AddRow(const QString& name) {
    m_rows.push_back(std::make_unique<THMultiEditorRow>(this, name));
    Relayout();
    return m_rows.back().get();
}

THMultiEditorRow* THVerticalGrid::RowByName(const QString& name) const {
    for (const auto& row : m_rows)
        if (row->Name() == name) return row.get();
    return nullptr;
}

// Climbs the parent chain from the widget and stops at the grid, so focus inside a compound editor
// still leads to its row.
THMultiEditorRow* THVerticalGrid::RowOf(const QWidget* widget) const {
    for (; widget && widget != this; widget = widget->parentWidget())
        for (const auto& row : m_rows)
            for (int i = 0; i < row->EditorCount(); ++i)
                if (row->Editor(i) == widget) return row.get();
    return nullptr;
}

int THVerticalGrid::IndexOf(const THMultiEditorRow* row) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == row) return int(i);
    return -1;
}

void THVerticalGrid::SetHeaderWidth(int width) {
    m_headerWidth = std::max(0, width);
    Relayout();
}

int THVerticalGrid::RowTop(int index) const {
    int top = 0;
    for (int i = 0; i < index; ++i)
        top += RowHeight(i) + Separator;
    return top;
}

// RowTop of the row count includes a separator after the last row, which is taken off again: three
// rows of 20 give 63 - 1 = 62.
int THVerticalGrid::FullHeight() const {
    return RowCount() == 0 ? 0 : RowTop(RowCount()) - Separator;
}

THMultiEditorRowHeaderInfo THVerticalGrid::HeaderInfo(int index) const {
    const THMultiEditorRow* row = Row(index);
    const QRect header(0, RowTop(index), m_headerWidth, RowHeight(index));
    THMultiEditorRowHeaderInfo info;
    // Without editors there are no weights and Divide would return no cells; the whole header is
    // used so that the row still gets its background, with an empty caption.
    if (row->EditorCount() == 0 || (row->ShowOneCaption() && row->EditorCount() > 1))
        info.CaptionCells = {header};
    else
        info.CaptionCells = THMultiEditorDivision::Divide(header, row->Weights(), Separator);
    return info;
}

THMultiEditorRowViewInfo THVerticalGrid::ViewInfo(int index) const {
    const THMultiEditorRow* row = Row(index);
    const QRect values(m_headerWidth + Separator, RowTop(index),
                       std::max(0, width() - m_headerWidth - Separator), RowHeight(index));
    return {THMultiEditorDivision::Divide(values, row->Weights(), Separator)};
}

// Must run after any change of weights, row count, header width or grid size. updateGeometry tells
// the surrounding layout that the size hint may have changed.
void THVerticalGrid::Relayout() {
    for (int i = 0; i < RowCount(); ++i) {
        const QList<QRect> cells = ViewInfo(i).EditorCells;
        for (int e = 0; e < Row(i)->EditorCount(); ++e)
            Row(i)->Editor(e)->setGeometry(cells.at(e));
    }
    updateGeometry();
    update();
}

QSize THVerticalGrid::sizeHint() const {
    return {m_headerWidth + 200, FullHeight()};
}

void THVerticalGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    for (int i = 0; i < RowCount(); ++i) {
        const THMultiEditorRow* row = Row(i);
        const QList<QRect> cells = HeaderInfo(i).CaptionCells;
        for (int c = 0; c < cells.size(); ++c) {
            painter.fillRect(cells.at(c), pal.button());
            const QString caption = c < row->EditorCount() ? row->Caption(c) : QString();
            painter.setPen(pal.color(QPalette::ButtonText));
            painter.drawText(cells.at(c).adjusted(CellMargin, 0, -CellMargin, 0),
                             Qt::AlignVCenter | Qt::AlignLeft, caption);
        }
        painter.setPen(pal.color(QPalette::Mid));
        // This is the separator pixel below the row, one above the next row's top, so the line
        // does not cross a cell of the next row.
        const int bottom = RowTop(i) + RowHeight(i);
        painter.drawLine(0, bottom, width(), bottom);
    }
    painter.drawLine(m_headerWidth, 0, m_headerWidth, FullHeight());
}

void THVerticalGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}
