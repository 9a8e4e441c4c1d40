#pragma once

#include <QString>

class QAction;
class QLineEdit;
class QWidget;

// A code typed into a field (a controller's password, a card's PIN) is masked on screen until the
// operator asks to see it: the field gets a trailing button that shows the text and, pressed
// again, masks it once more. The button's action is returned; its name is the field's name
// followed by "Reveal".
QAction* MakeSecretField(QLineEdit* field);
// Shows or masks the field's text; the button follows.
void RevealSecret(QLineEdit* field, bool shown);
bool SecretRevealed(const QLineEdit* field);

// How a masked text of that length is drawn in the widget's style, with the mask character of a
// masked line edit, for a secret that is drawn without one (a grid cell).
QString MaskedText(const QWidget* widget, int length);
