#pragma once

// The form kit: what every dialog of a plug-in is made of, so that a dialog holds only its own
// fields and rules.
//
// A dialog derives from TDialogBase, or from TValueDialog<T> when its caller stores the result.
// In its constructor it
//   - makes each control with Named<T>(parent, "objectName", constructor arguments...), and puts
//     a caption before a field with AddFormRow(form, tr("Nimetus:"), edtName) (the caption is the
//     field's buddy and gets a mnemonic of its own in the window, which reaches the field);
//   - adds OK and Cancel with AddOkCancel(this, layout): OK is the default button and runs the
//     close query, Cancel and Escape close without one;
//   - connects its own handlers through Reported(...) (or calls ReportFailures), so that a failure
//     at the end of an event reaches the host once and goes no further;
//   - names its first field with SetFirstField; the dialog opens with the focus there.
// Its rules go into CloseQuery, which refuses OK by raising: the dialog stays open with what the
// operator entered and the host shows why. A dialog that stores an object itself calls
// StoreEdited from CloseQuery. A TValueDialog reads its value in ReadValue (raising refuses OK the
// same way) and hands it back from Ask(); the caller stores it:
//
//   class TDLGExample : public TValueDialog<int> {
//       Q_OBJECT
//   public:
//       TDLGExample() : sedValue(Named<QSpinBox>(this, "sedValue")) {
//           auto* layout = new QVBoxLayout(this);
//           auto* form = new QFormLayout();
//           layout->addLayout(form);
//           AddFormRow(form, tr("…"), sedValue);
//           AddOkCancel(this, layout);
//           SetFirstField(sedValue);
//       }
//   protected:
//       int ReadValue() const override { return sedValue->value(); }
//   private:
//       QSpinBox* sedValue;
//   };
//   if (const std::optional<int> value = TDLGExample().Ask()) ... store *value ...
//
// Fields the kit knows: CoordinateEdit (either decimal separator, ParseCoordinate reads it),
// OnDeleteKey (Delete clears a field whose value may be empty), DigitField (a code of a fixed number
// of digits) and HexPairField (bytes as 0A-1B-2C); TCodeField::Of tells the last two's state.

#include "Forms.h"
#include "UiExport.h"
#include "core/Exceptions.h"
#include "core/SysObject.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QBoxLayout;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// A new control of class W with the object name that tests, scripts and saved layouts find it
// by; the arguments go before the parent (Named<QCheckBox>(this, "cbxEnabled", tr("Lubatud"))).
template <typename W, typename... Args> W* Named(QWidget* parent, const char* objectName, Args&&... args) {
    auto* widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

// A caption and its field as one row of the form; the caption's label is returned. When the
// window first shows, the caption gets a mnemonic (Alt and the key): "&" before its first letter
// that no other caption, button or tab in sight with it uses (another page of a tab widget is not),
// so the source texts carry none and every language gets its own. A caption that already carries
// one keeps it.
VESKORA_UI_EXPORT QLabel* AddFormRow(QFormLayout* form, const QString& caption, QWidget* field);
// The same mnemonic for a caption placed otherwise (over a list); it must have its buddy.
VESKORA_UI_EXPORT void GiveMnemonic(QLabel* caption);

struct TOkCancel {
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
};

// OK and Cancel at the end of the layout: appended to a horizontal one, or in a row of their own
// under a vertical one. OK is the default button and closes through the close query; Cancel
// closes without it. An empty okText gives "OK".
VESKORA_UI_EXPORT TOkCancel AddOkCancel(TDialogBase* dialog, QBoxLayout* layout, const char* okName = "btnOk",
                                        const char* cancelName = "btnCancel", const QString& okText = {});

// Runs the end of an event (a click, a changed value, a key, a close query). A failure stops here:
// the host reports it once, as it reports every failure (a refusal in the operator's words, a
// silent abort not at all). True when the action ran through.
VESKORA_UI_EXPORT bool ReportFailures(const std::function<void()>& action);

// A failure already caught where it must stop (a grid's refused edit, which cancels the edit
// first): the host reports it once, as ReportFailures does.
VESKORA_UI_EXPORT void ReportFailure(const Exception& failure);

// The action as a slot that reports its failures: connect(box, &QComboBox::activated, this,
// Reported([this] { TypeChanged(); })).
template <typename F> auto Reported(F action) {
    return [action = std::move(action)] { ReportFailures(action); };
}

// Runs the action when the Delete key is pressed in the field, instead of the field's own
// handling (a field whose value may be empty is cleared with it).
VESKORA_UI_EXPORT void OnDeleteKey(QWidget* field, std::function<void()> action);

// Stores what a dialog edited. With an original, a working copy of it takes the values inside its
// change bracket and goes to the host's store when anything changed. Without one, the new object
// gets a fresh id from the host's list, takes the values and is handed to the host as added.
// When the values or the store raise, the copy's changes are cancelled and the failure goes on:
// raised in CloseQuery it keeps the dialog open with the operator's input.
VESKORA_UI_EXPORT void StoreEditedObject(const TCustomSysObject* original,
                                         const std::function<std::unique_ptr<TCustomSysObject>()>& makeNew,
                                         const std::function<void(TCustomSysObject&)>& apply);

// StoreEditedObject for objects of class T: apply(T&) writes the dialog's values, makeNew() makes
// the new object (without it, a T as it is constructed).
template <typename T, typename Apply, typename MakeNew>
void StoreEdited(const T* original, Apply&& apply, MakeNew&& makeNew) {
    StoreEditedObject(
        original, [&]() -> std::unique_ptr<TCustomSysObject> { return makeNew(); },
        [&](TCustomSysObject& object) {
            T* edited = dynamic_cast<T*>(&object);
            if (!edited) throw EBugCheckError(QStringLiteral("The edited copy is of another class"));
            apply(*edited);
        });
}
template <typename T, typename Apply> void StoreEdited(const T* original, Apply&& apply) {
    StoreEdited(original, std::forward<Apply>(apply), [] { return std::make_unique<T>(); });
}

// A dialog whose caller stores the result: Ask() hands back the value read when the operator
// closed the dialog with OK, none when it was cancelled.
template <typename T> class TValueDialog : public TDialogBase {
public:
    using TDialogBase::TDialogBase;

    std::optional<T> Ask() {
        m_value.reset();
        if (!Execute()) return std::nullopt;
        // A host may close with OK without running the close query.
        if (!m_value) m_value = ReadValue();
        return m_value;
    }

protected:
    // The value of the fields; raising refuses OK and keeps the dialog open.
    virtual T ReadValue() const = 0;
    void CloseQuery() override { m_value = ReadValue(); }

private:
    std::optional<T> m_value;
};

// A map coordinate as the operator types it: digits with "," or "." as the decimal separator,
// whatever the locale. Empty text is no coordinate; anything else raises EDisplayError with
// "\"%1\" ei ole korrektne koordinaat!".
VESKORA_UI_EXPORT std::optional<double> ParseCoordinate(const QString& text);
// The coordinate as the field shows it: the locale's separator when it is one of the two that
// ParseCoordinate reads, else "."; never a group separator or an exponent.
VESKORA_UI_EXPORT QString CoordinateText(double value);
// A named coordinate field: typing is held to what ParseCoordinate reads, and Delete clears it.
VESKORA_UI_EXPORT QLineEdit* CoordinateEdit(QWidget* parent, const char* objectName);

// Whether a code field remembers the text it last normalised: a field that remembers leaves the
// text alone while the control gives it back unchanged; one that forgets normalises every change
// afresh, so that a field emptied where empty is not allowed shows zeros again at once.
enum class TFieldMemory { Remembers, Forgets };

// The state of a digit or hex-pair field, a child of its line edit: normalised on every change of
// the text, the text and the caret written back, then Normalised is emitted once.
class VESKORA_UI_EXPORT TCodeField : public QObject {
    Q_OBJECT
public:
    enum class TKind { Digits, HexPairs };
    TCodeField(QLineEdit* field, TKind kind, int length, bool emptyAllowed, TFieldMemory memory);

    // The field's state, none for a line edit that is no code field.
    static TCodeField* Of(const QLineEdit* field);
    QLineEdit* Field() const { return m_field; }
    // The text the field was last normalised to (empty until the first change, and for a field
    // that forgets, the text it shows).
    const QString& LastText() const { return m_last; }
    // Whether the text is of the field's full length (or empty where empty is allowed).
    bool Complete() const { return m_complete; }
    int Length() const { return m_length; }

signals:
    void Normalised();

private:
    void TextChanged(const QString& text);

    QLineEdit* m_field;
    TKind m_kind;
    int m_length;
    bool m_emptyAllowed;
    TFieldMemory m_memory;
    QString m_last;
    bool m_complete;
    bool m_writing = false;
};

// A named field for a code of that many digits: digits typed at the end shift in from the right,
// anything else is dropped. Without emptyAllowed an emptied field shows zeros.
VESKORA_UI_EXPORT QLineEdit* DigitField(QWidget* parent, const char* objectName, int digits,
                                        bool emptyAllowed, TFieldMemory memory);
// A named field for that many bytes as upper-case hexadecimal pairs joined by "-": whatever is
// typed or pasted keeps only its hexadecimal digits, in pairs, the caret as far from the end as it
// was. Complete at bytes * 3 - 1 characters; it takes no more.
VESKORA_UI_EXPORT QLineEdit* HexPairField(QWidget* parent, const char* objectName, int bytes,
                                          TFieldMemory memory);
