/*
 * Builds the rows, buttons and special fields of a dialog, and carries the failures of its events
 * to the host. A caption waits with a pending property until its window shows; the first pending
 * one shown then picks the keys for all that are still waiting in that window. Handlers run inside
 * ReportFailures, which hands what they raise to the host, or to the log when there is none. A
 * coordinate stays plain text until ParseCoordinate reads it, while digit and hex-pair fields own
 * a TCodeField that rewrites their text as it changes.
 */
#include "FormKit.h"

#include "VeskoraClient.h"
#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/Utils.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>

namespace {

Q_LOGGING_CATEGORY(lcForms, "veskora.ui.forms")

class TDeleteKeyFilter : public QObject {
public:
    // The field is the parent, so the filter and its action are destroyed together with it.
    TDeleteKeyFilter(QWidget* field, std::function<void()> action)
        : QObject(field), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The keypad's Delete carries KeypadModifier, which is masked out so that both keys count.
        // Shift+Delete and Ctrl+Delete still have a modifier after the mask and reach the field as
        // usual.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
            (static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // The key is consumed even when the action failed, or the field would go on to delete
            // a character as well.
            ReportFailures(m_action);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

void Report(const Exception& e) {
    if (IVeskoraClient* host = HostClient())
        host->ShowException(e);
    else
        qCCritical(lcForms) << e.ClassName() << e.Message();
}

} // namespace

namespace {

// A caption whose mnemonic is still to be chosen, when its window is first shown.
constexpr const char* MnemonicPending = "formKitMnemonicPending";

// For "&Nimi" the sequence is Alt+N; key() drops the Alt and the result is 'n', the lower case in
// which all keys are compared here. A text without a mnemonic gives a null character.
QChar MnemonicOf(const QString& text) {
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (key.isEmpty()) return {};
    return QChar(char32_t(key[0].key())).toLower();
}

bool IsPending(const QObject* widget) {
    return widget->property(MnemonicPending).toBool();
}

// The page each exclusive stack (a tab widget's) shows the widget on.
QHash<const QWidget*, const QWidget*> PagesOf(const QWidget* widget) {
    // Nested tab widgets give one entry for each stack on the way up to the window.
    QHash<const QWidget*, const QWidget*> pages;
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget())) pages.insert(stack, w);
    return pages;
}

// Two controls on different pages of one stack are never in sight together, and a hidden
// control's key is not heard: each page may use the keys of the others.
bool SeenTogether(const QHash<const QWidget*, const QWidget*>& a,
                  const QHash<const QWidget*, const QWidget*>& b) {
    // Page 1 and page 2 of the same stack give false. A stack that holds just one of the two
    // controls does not separate them, so a control outside all stacks is seen together with
    // everything.
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (const auto other = b.constFind(it.key()); other != b.cend() && other.value() != it.value())
            return false;
    return true;
}

// The keys already taken where the caption shows: every other caption's, button's, group box's
// and tab's.
QSet<QChar> TakenMnemonics(QWidget* window, const QLabel* caption) {
    QSet<QChar> taken;
    const auto pages = PagesOf(caption);
    const auto take = [&](const QWidget* owner, const QString& text) {
        if (owner == caption) return;
        if (const QChar key = MnemonicOf(text); !key.isNull() && SeenTogether(pages, PagesOf(owner)))
            taken.insert(key);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label's "&" works as a key when it has a buddy, and a pending label has none
            // chosen yet.
            if (label->buddy() && !IsPending(label)) take(label, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            take(button, button->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            take(box, box->title());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            // A tab bar lies beside its stack, not on one of the pages, so its keys count as taken
            // on each page of its own tab widget.
            for (int i = 0; i < tabs->count(); ++i)
                take(tabs, tabs->tabText(i));
        }
    }
    return taken;
}

// The caption with "&" before its first letter (else digit) not taken; unchanged when every one
// is.
QString WithMnemonic(const QString& caption, QSet<QChar>& taken) {
    // Letters are tried through the whole caption before any digit. With 'n' and 'i' taken,
    // "Nimetus:" becomes "Ni&metus:".
    for (const bool letters : {true, false})
        for (qsizetype i = 0; i < caption.size(); ++i) {
            const QChar c = caption.at(i);
            if (c == QLatin1Char('&') || !(letters ? c.isLetter() : c.isDigit())) continue;
            if (taken.contains(c.toLower())) continue;
            taken.insert(c.toLower());
            return caption.left(i) + QLatin1Char('&') + caption.mid(i);
        }
    return caption;
}

// Chosen when the window shows, not when the row is added: a page built on its own (a property
// editor's) is then in the window whose other controls it must not clash with, and every caption
// is in the language it is shown in.
void ChooseMnemonics(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!IsPending(label)) continue;
        // Worked out anew for each label, because its pages decide which keys clash and the labels
        // before it now hold keys of their own: "Nimi" takes N, and "Number" on the same page then
        // gets U.
        QSet<QChar> taken = TakenMnemonics(window, label);
        label->setProperty(MnemonicPending, false);
        label->setText(WithMnemonic(label->text(), taken));
    }
}

class TMnemonicFilter : public QObject {
public:
    explicit TMnemonicFilter(QLabel* label) : QObject(label) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The first show settles the whole window, labels on pages not yet opened included. Their
        // flag is then off, so the filters may stay installed without choosing again.
        if (event->type() == QEvent::Show && IsPending(watched))
            ChooseMnemonics(static_cast<QWidget*>(watched)->window());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QLabel* AddFormRow(QFormLayout* form, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption, form->parentWidget());
    // The buddy has to be set before the window shows: a label without one is left out when taken
    // keys are collected, and its key would lead nowhere.
    label->setBuddy(field);
    form->addRow(label, field);
    GiveMnemonic(label);
    return label;
}

// A second call for the same caption does nothing while the first is pending, so no second filter
// is installed.
void GiveMnemonic(QLabel* caption) {
    // A caption that names its own key keeps it.
    if (!MnemonicOf(caption->text()).isNull() || IsPending(caption)) return;
    caption->setProperty(MnemonicPending, true);
    caption->installEventFilter(new TMnemonicFilter(caption));
}

TOkCancel AddOkCancel(TDialogBase* dialog, QBoxLayout* layout, const char* okName, const char* cancelName,
                      const QString& okText) {
    TOkCancel buttons;
    buttons.Ok = Named<QPushButton>(dialog, okName,
                                    okText.isEmpty() ? QCoreApplication::translate("FormKit", "OK") : okText);
    buttons.Cancel =
        Named<QPushButton>(dialog, cancelName, QCoreApplication::translate("FormKit", "Katkesta"));
    buttons.Ok->setDefault(true);
    QBoxLayout* row = layout;
    // In a vertical layout the buttons would stack, so they get a row of their own, pushed to the
    // right by the stretch. A horizontal layout takes them directly, without a stretch.
    if (layout->direction() == QBoxLayout::TopToBottom || layout->direction() == QBoxLayout::BottomToTop) {
        row = new QHBoxLayout();
        row->addStretch();
        layout->addLayout(row);
    }
    row->addWidget(buttons.Ok);
    row->addWidget(buttons.Cancel);
    QObject::connect(buttons.Ok, &QPushButton::clicked, dialog, &TDialogBase::Accept);
    QObject::connect(buttons.Cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}

// An Exception is passed on as it is and keeps its class, which is why it is caught first. Other
// exceptions are wrapped in EBugCheckError, so that Report has one type to deal with and nothing
// escapes into Qt's event delivery.
bool ReportFailures(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const Exception& e) {
        Report(e);
    } catch (const std::exception& e) {
        Report(EBugCheckError(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        Report(EBugCheckError(QStringLiteral("A failure of no known kind")));
    }
    return false;
}

void ReportFailure(const Exception& failure) {
    Report(failure);
}

void OnDeleteKey(QWidget* field, std::function<void()> action) {
    field->installEventFilter(new TDeleteKeyFilter(field, std::move(action)));
}

void StoreEditedObject(const TCustomSysObject* original,
                       const std::function<std::unique_ptr<TCustomSysObject>()>& makeNew,
                       const std::function<void(TCustomSysObject&)>& apply) {
    IVeskoraClient* host = HostClient();
    if (!host) throw EBugCheckError(QStringLiteral("Storing an edited object needs the host"));
    std::unique_ptr<TCustomSysObject> edited;
    if (original) {
        edited = original->CreateWorkingCopy(host);
    } else {
        edited = makeNew();
        if (!edited) throw EBugCheckError(QStringLiteral("No new object to store"));
        // The id is set before apply runs, so the values can already refer to it.
        edited->SetId(host->SysObjects().GenId());
    }
    edited->BeginChanges();
    try {
        apply(*edited);
        // A working copy goes to the store here, when anything changed.
        edited->EndChanges();
    } catch (...) {
        // Reached when apply or EndChanges raises; the change bracket is closed before the failure
        // goes on to the caller.
        edited->CancelChanges();
        throw;
    }
    // A new object is handed over after its bracket has ended, so the host receives it with the
    // values in place. It is passed as a plain pointer while this function keeps ownership until
    // it returns.
    if (!original) host->StoreSysObject(edited.get(), SysObjectAction::Added);
}

namespace {

// Digits with at most one separator; no sign alone, no exponent, no group separators.
const QRegularExpression& CoordinatePattern() {
    // Lets through "12,5", "-.5" and "7."; refuses "+", "1e3" and "1,234.5".
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)$"));
    return pattern;
}

} // namespace

std::optional<double> ParseCoordinate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    double value = 0;
    // The comma becomes a point and the C locale reads the result, so " 12,5 " gives 12.5 in any
    // locale, and "1,234" gives 1.234, not a thousand. Text the pattern refuses leaves ok false
    // and ends in the same error as a failed conversion.
    if (CoordinatePattern().match(trimmed).hasMatch())
        value = QLocale::c().toDouble(QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (!ok)
        throw EDisplayError(
            QCoreApplication::translate("FormKit", "\"%1\" ei ole korrektne koordinaat!").arg(trimmed));
    return value;
}

QString CoordinateText(double value) {
    // The shortest digits that read back as the same double, without an exponent: 0.1 gives "0.1",
    // not a long tail of digits.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (QLocale().decimalPoint() == QStringLiteral(",")) text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QLineEdit* CoordinateEdit(QWidget* parent, const char* objectName) {
    auto* edit = Named<QLineEdit>(parent, objectName);
    // What may stand in the field while it is typed; the value is read by ParseCoordinate.
    static const QRegularExpression typing(QStringLiteral("[+-]?[0-9]*[.,]?[0-9]*"));
    // Each part of the typing pattern is optional, so a lone "-" can stand on the way to "-5";
    // ParseCoordinate still refuses it.
    edit->setValidator(new QRegularExpressionValidator(typing, edit));
    OnDeleteKey(edit, [edit] { edit->clear(); });
    return edit;
}

// The length counts characters of the finished text, separators included. Text already in the
// field is not normalised here, but at its next change.
TCodeField::TCodeField(QLineEdit* field, TKind kind, int length, bool emptyAllowed, TFieldMemory memory)
    : QObject(field), m_field(field), m_kind(kind), m_length(length), m_emptyAllowed(emptyAllowed),
      m_memory(memory), m_complete(emptyAllowed && field->text().isEmpty()) {
    setObjectName(field->objectName() + QStringLiteral("Code"));
    connect(field, &QLineEdit::textChanged, this, &TCodeField::TextChanged);
}

TCodeField* TCodeField::Of(const QLineEdit* field) {
    return field ? field->findChild<TCodeField*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TCodeField::TextChanged(const QString& text) {
    // Writing the text back raises another change, which has nothing left to do.
    if (m_writing) return;
    QString forgotten;
    // A field that remembers hands m_last itself to the normaliser. One that forgets hands over an
    // empty string, so nothing of the former text has a say in the result.
    QString& last = m_memory == TFieldMemory::Remembers ? m_last : forgotten;
    const TDigitFieldResult result =
        m_kind == TKind::Digits
            ? NormaliseDigitField(text, m_field->cursorPosition(), m_length, m_emptyAllowed, last)
            : NormaliseHexPairs(text, m_field->cursorPosition(), m_length, last);
    m_complete = result.Complete;
    if (m_memory == TFieldMemory::Forgets) m_last = result.Changed ? result.Text : text;
    if (result.Changed && result.Text != text) {
        m_writing = true;
        m_field->setText(result.Text);
        m_writing = false;
    }
    // Must follow setText, which moves the caret to the end of the text.
    if (result.Changed) m_field->setCursorPosition(result.Caret);
    emit Normalised();
}

QLineEdit* DigitField(QWidget* parent, const char* objectName, int digits, bool emptyAllowed,
                      TFieldMemory memory) {
    // No maximum length is set: a digit typed into a full field has to enter the text before it
    // can shift the others.
    auto* field = Named<QLineEdit>(parent, objectName);
    new TCodeField(field, TCodeField::TKind::Digits, digits, emptyAllowed, memory);
    return field;
}

QLineEdit* HexPairField(QWidget* parent, const char* objectName, int bytes, TFieldMemory memory) {
    auto* field = Named<QLineEdit>(parent, objectName);
    // Two digits for each byte and a "-" between bytes: 3 bytes make 3 * 3 - 1 = 8 characters, as
    // in "0A-1B-2C".
    field->setMaxLength(bytes * 3 - 1);
    new TCodeField(field, TCodeField::TKind::HexPairs, bytes * 3 - 1, false, memory);
    return field;
}
