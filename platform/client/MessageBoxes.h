#pragma once

#include "ui/VeskoraClient.h"

#include <QMessageBox>
#include <QString>
#include <memory>

class QWidget;

// The host's message boxes: its own title, Estonian button texts whatever Qt's language, and on a
// question that can destroy or reset something Enter picks the choice that does nothing.
class TMessageBoxes {
public:
    // The title of every box of the host.
    static QString Title();
    // The box of a task dialog, built but not shown, so its buttons can be seen before it runs.
    static std::unique_ptr<QMessageBox> Build(const TTaskDialogParams& params, QWidget* parent = nullptr);
    // The task result of the button a box closed with (Cancel for none, as Escape or the close box).
    static int ResultOf(int clickedButton);

    static void Error(const QString& message, QWidget* parent);
    // A yes/no question; every confirmation asks before something is destroyed, so No is the default.
    static bool Confirm(const QString& message, QWidget* parent);
    static int Task(const TTaskDialogParams& params, QWidget* parent);
};
