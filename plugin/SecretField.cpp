#include "plugin/SecretField.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

QAction* RevealAction(const QLineEdit* field) {
    return field->findChild<QAction*>(field->objectName() + QStringLiteral("Reveal"),
                                      Qt::FindDirectChildrenOnly);
}

// The button says what pressing it does.
void ShowState(QAction* action, bool shown) {
    action->setIcon(QIcon(shown ? QStringLiteral(":/icons/secrets/hide.svg")
                                : QStringLiteral(":/icons/secrets/show.svg")));
    action->setText(shown ? QCoreApplication::translate("SecretField", "Peida")
                          : QCoreApplication::translate("SecretField", "Näita"));
    action->setToolTip(shown ? QCoreApplication::translate("SecretField", "Peida kood")
                             : QCoreApplication::translate("SecretField", "Näita koodi"));
}

} // namespace

QAction* MakeSecretField(QLineEdit* field) {
    field->setEchoMode(QLineEdit::Password);
    auto* action = new QAction(field);
    action->setObjectName(field->objectName() + QStringLiteral("Reveal"));
    action->setCheckable(true);
    ShowState(action, false);
    field->addAction(action, QLineEdit::TrailingPosition);
    QObject::connect(action, &QAction::toggled, field, [field, action](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        ShowState(action, shown);
    });
    return action;
}

void RevealSecret(QLineEdit* field, bool shown) {
    if (QAction* action = RevealAction(field))
        action->setChecked(shown);
    else
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

bool SecretRevealed(const QLineEdit* field) {
    return field->echoMode() == QLineEdit::Normal;
}

QString MaskedText(const QWidget* widget, int length) {
    QStyleOptionFrame option;
    option.initFrom(widget);
    const QChar mask(widget->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, widget));
    return QString(length, mask);
}
