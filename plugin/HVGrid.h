#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class THVerticalGrid;

// How a multi-editor row divides a width among its editors: each editor has a weight, cells are
// separated by a gap, and the last cell takes what rounding leaves over.
struct THMultiEditorDivision {
    static QList<QRect> Divide(const QRect& area, const QList<int>& weights, int separator);
};

// The header of a multi-editor row: one caption cell per editor, divided as the editor cells are;
// a row that shows one caption gives the first editor's caption the whole header.
struct THMultiEditorRowHeaderInfo {
    QList<QRect> CaptionCells;
};

// The value cells of a multi-editor row, one per editor, in the header's division.
struct THMultiEditorRowViewInfo {
    QList<QRect> EditorCells;
};

// A row of the vertical grid with several editors side by side. The grid owns the editors.
class THMultiEditorRow {
public:
    THMultiEditorRow(THVerticalGrid* grid, QString name);

    const QString& Name() const { return m_name; }
    // Adds an editor with its caption and width weight; the editor learns its index in the row.
    void AddEditor(QWidget* editor, const QString& caption = {}, int weight = 1);
    int EditorCount() const { return int(m_editors.size()); }
    QWidget* Editor(int index) const { return m_editors.at(index); }
    // The editor's position in its row, or -1 for a widget that is no row's editor.
    static int EditorIndex(const QWidget* editor);
    QString Caption(int index) const { return m_captions.at(index); }
    void SetCaption(int index, const QString& caption);
    const QList<int>& Weights() const { return m_weights; }

    bool ShowOneCaption() const { return m_showOneCaption; }
    void SetShowOneCaption(bool one);
    // A row that is not focusable takes no focus (a caption row).
    bool Focusable() const { return m_focusable; }
    void SetFocusable(bool focusable);

    // The largest height any editor needs in its cell; a row without editors is one text line.
    int Height() const;

private:
    THVerticalGrid* m_grid;
    QString m_name;
    QList<QWidget*> m_editors;
    QStringList m_captions;
    QList<int> m_weights;
    bool m_showOneCaption = false;
    bool m_focusable = true;
};

// A grid of rows, each with its caption on the left (the row header) and its editors on the
// right. The header of every row and its value cells are divided by the editors' weights.
class THVerticalGrid : public QWidget {
    Q_OBJECT
public:
    explicit THVerticalGrid(QWidget* parent = nullptr);
    ~THVerticalGrid() override;

    THMultiEditorRow* AddRow(const QString& name);
    int RowCount() const { return int(m_rows.size()); }
    THMultiEditorRow* Row(int index) const { return m_rows.at(index).get(); }
    THMultiEditorRow* RowByName(const QString& name) const;
    // The row that holds the widget (an editor or a child of one), or none.
    THMultiEditorRow* RowOf(const QWidget* widget) const;
    int IndexOf(const THMultiEditorRow* row) const;

    // The width of the row headers, the captions' column.
    int HeaderWidth() const { return m_headerWidth; }
    void SetHeaderWidth(int width);
    static constexpr int Separator = 1;

    int RowTop(int index) const;
    int RowHeight(int index) const { return Row(index)->Height(); }
    // Tall enough for every row.
    int FullHeight() const;

    THMultiEditorRowHeaderInfo HeaderInfo(int index) const;
    THMultiEditorRowViewInfo ViewInfo(int index) const;

    // Places the editors into their cells; rows call it when they change.
    void Relayout();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<std::unique_ptr<THMultiEditorRow>> m_rows;
    int m_headerWidth = 100;
};
