#pragma once

#include <QLineEdit>
#include <QStyledItemDelegate>
#include <functional>

class QKeyEvent;

// Ctrl+Left turns a site-and-number text into the plain value, Ctrl+Right the plain value into
// the site-and-number text; a text that is no number comes back unchanged.
QString ConvertCardNumberText(const QString& text, bool toValue);

// The card number editor (erCardNumber): red while the typed text is not a card the site accepts,
// and Ctrl+Left / Ctrl+Right convert the text between its two forms.
class TCardNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    // The check cleans a card number and raises EDisplayError when it refuses it.
    using TCheck = std::function<QString(const QString&)>;
    explicit TCardNumberEdit(TCheck check, QWidget* parent = nullptr);
    ~TCardNumberEdit() override;

    // Whether the check refuses the text now (an empty text is no refusal).
    bool Refused() const { return m_refused; }
    // Converts the text as the keys do; true when the text changed.
    bool Convert(bool toValue);
    // A field of its own (the card search) has an input field's background; the grid's cell
    // editor keeps the window colour of the cell it covers.
    void SetInputBackground(bool input);

signals:
    // Ctrl+Left or Ctrl+Right converted the text (changed or not); the grid posts it at once.
    void Converted(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Recolour();
    TCheck m_check;
    bool m_refused = false;
    bool m_inputBackground = false;
};

// The grid cell of the card number: edits with TCardNumberEdit; a value the check refuses is
// the cell's validation error, reported and not stored; an accepted one is stored cleaned. A
// conversion is stored as it came, at once: its plain value is the operator's choice even where
// the site's form would refuse it.
class TCardNumberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TCardNumberDelegate(TCardNumberEdit::TCheck check, std::function<void(const QString&)> refused,
                        QObject* parent);
    ~TCardNumberDelegate() override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TCardNumberEdit::TCheck m_check;
    std::function<void(const QString&)> m_refused;
};
