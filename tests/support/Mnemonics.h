#pragma once

#include <QStringList>

class QWidget;

// What an operator at the keyboard would miss in the window: a caption of a field (a label with a
// buddy) without a mnemonic, and two captions, buttons or tabs in sight together (not on two
// pages of one tab widget) that answer to the same one. Empty when every caption has a key of
// its own.
QStringList MnemonicFaults(QWidget* window);
