#pragma once

#include <QList>
#include <QString>

// The texts of the access component's events as the service writes them into the activity log:
// Estonian templates with one argument each, and the direction a card was read in. The service
// stores them as they stand; a workstation shows them in its own language.
namespace AccessEventTexts {

struct TEventText {
    quint16 Code;
    // One %s: the card number for a card's event, the door's name for a door's own.
    const char* Template;
    // A card's event, read at a reader that faces one way.
    bool Directed;
};
// Codes 201 to 218, 229 and 266.
const QList<TEventText>& Texts();
// None for a code outside the table.
const TEventText* TextOf(quint16 code);
// As stored: "Sisse" or "Välja".
QString DirectionText(quint8 direction);

// A template or direction text of the table in the interface's language; any other text (a
// service of another version may send one) stays as it came.
QString Translated(const QString& storedText);

} // namespace AccessEventTexts
