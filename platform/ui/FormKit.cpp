#include "FormKit.h"

#include "VeskoraClient.h"
#include "core/Exceptions.h"
#include "core/SysObjectList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

Q_LOGGING_CATEGORY(lcForms, "veskora.ui.forms")

class TDeleteKeyFilter : public QObject {
public:
    TDeleteKeyFilter(QWidget* field, std::function<void()> action)
        : QObject(field), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
            (static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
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

QLabel* AddFormRow(QFormLayout* form, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption, form->parentWidget());
    label->setBuddy(field);
    form->addRow(label, field);
    return label;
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
        edited->SetId(host->SysObjects().GenId());
    }
    edited->BeginChanges();
    try {
        apply(*edited);
        // A working copy goes to the store here, when anything changed.
        edited->EndChanges();
    } catch (...) {
        edited->CancelChanges();
        throw;
    }
    if (!original) host->StoreSysObject(edited.get(), SysObjectAction::Added);
}

namespace {

// Digits with at most one separator; no sign alone, no exponent, no group separators.
const QRegularExpression& CoordinatePattern() {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)$"));
    return pattern;
}

} // namespace

std::optional<double> ParseCoordinate(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    double value = 0;
    if (CoordinatePattern().match(trimmed).hasMatch())
        value = QLocale::c().toDouble(QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (!ok)
        throw EDisplayError(
            QCoreApplication::translate("FormKit", "\"%1\" ei ole korrektne koordinaat!").arg(trimmed));
    return value;
}

QString CoordinateText(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (QLocale().decimalPoint() == QStringLiteral(",")) text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QLineEdit* CoordinateEdit(QWidget* parent, const char* objectName) {
    auto* edit = Named<QLineEdit>(parent, objectName);
    // What may stand in the field while it is typed; the value is read by ParseCoordinate.
    static const QRegularExpression typing(QStringLiteral("[+-]?[0-9]*[.,]?[0-9]*"));
    edit->setValidator(new QRegularExpressionValidator(typing, edit));
    OnDeleteKey(edit, [edit] { edit->clear(); });
    return edit;
}
