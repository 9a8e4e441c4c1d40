#include "users/CardNumberEdit.h"

#include "core/Exceptions.h"
#include "model/SoyalConst.h"

#include <QKeyEvent>

QString ConvertCardNumberText(const QString& text, bool toValue) {
    const QString trimmed = text.trimmed();
    try {
        return ConvertCardNumber(trimmed, toValue);
    } catch (const EConvertError&) {
        // The untrimmed text goes back, so Convert finds it equal to its own and reports no
        // change.
        return text;
    }
}

TCardNumberEdit::TCardNumberEdit(TCheck check, QWidget* parent)
    : QLineEdit(parent), m_check(std::move(check)) {
    setObjectName(QStringLiteral("erCardNumber"));
    connect(this, &QLineEdit::textChanged, this, &TCardNumberEdit::Recolour);
    Recolour();
}

TCardNumberEdit::~TCardNumberEdit() = default;

void TCardNumberEdit::Recolour() {
    bool refused = false;
    if (m_check && !text().trimmed().isEmpty()) {
        try {
            m_check(text());
        } catch (const EDisplayError&) {
            refused = true;
        }
    }
    m_refused = refused;
    // The normal and the focused look alike: the window colour (or an input field's), or red
    // while refused. On the red the text is black, which reads best there whatever the theme's
    // text colour.
    const QPalette standard;
    QPalette p = palette();
    p.setColor(QPalette::Base, refused             ? QColor(Qt::red)
                               : m_inputBackground ? standard.color(QPalette::Base)
                                                   : standard.color(QPalette::Window));
    p.setColor(QPalette::Text, refused ? QColor(Qt::black) : standard.color(QPalette::Text));
    setPalette(p);
}

void TCardNumberEdit::SetInputBackground(bool input) {
    m_inputBackground = input;
    Recolour();
}

bool TCardNumberEdit::Convert(bool toValue) {
    const QString converted = ConvertCardNumberText(text(), toValue);
    // Leaving before setText keeps the cursor position and the undo history.
    if (converted == text()) return false;
    setText(converted);
    return true;
}

void TCardNumberEdit::keyPressEvent(QKeyEvent* event) {
    // Ctrl must be the sole modifier, so Ctrl+Shift+Left still reaches QLineEdit.
    if (event->modifiers() == Qt::ControlModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        Convert(event->key() == Qt::Key_Left);
        event->accept();
        emit Converted(text());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

namespace {
// The editor's text that its last conversion stored in the cell.
constexpr const char* PostedProperty = "postedConversion";
} // namespace

TCardNumberDelegate::TCardNumberDelegate(TCardNumberEdit::TCheck check,
                                         std::function<void(const QString&)> refused, QObject* parent)
    : QStyledItemDelegate(parent), m_check(std::move(check)), m_refused(std::move(refused)) {}

TCardNumberDelegate::~TCardNumberDelegate() = default;

QWidget* TCardNumberDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    auto* editor = new TCardNumberEdit(m_check, parent);
    editor->setFrame(false);
    // A persistent index follows its row when rows move while the editor is open, and turns
    // invalid when the row goes.
    const QPersistentModelIndex cell(index);
    connect(editor, &TCardNumberEdit::Converted, editor, [editor, cell](const QString& text) {
        auto* model = const_cast<QAbstractItemModel*>(cell.model());
        if (!model || !cell.isValid()) return;
        const bool empty = text.trimmed().isEmpty();
        // The text is noted untrimmed, as setModelData compares it with the raw editor text, and
        // only when the model took the value.
        if (model->setData(cell, empty ? QVariant() : QVariant(text.trimmed())))
            editor->setProperty(PostedProperty, text);
    });
    return editor;
}

void TCardNumberDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return;
    const QString typed = edit->text();
    // Posted by its conversion already, and not to be checked again.
    const QVariant posted = edit->property(PostedProperty);
    if (posted.isValid() && posted.toString() == typed) return;
    if (typed.trimmed().isEmpty()) {
        model->setData(index, QVariant());
        return;
    }
    try {
        // A refusing check throws before setData is called, so the cell keeps its old value.
        model->setData(index, m_check ? m_check(typed) : typed);
    } catch (const EDisplayError& e) {
        if (m_refused) m_refused(e.Message());
    }
}
