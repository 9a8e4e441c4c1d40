#pragma once

#include "UiExport.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

// A form of a plug-in that is never shown itself: its pieces are moved into the host's windows.
class VESKORA_UI_EXPORT TFormBase : public QWidget {
    Q_OBJECT
public:
    explicit TFormBase(QWidget* parent = nullptr) : QWidget(parent) {}
    ~TFormBase() override;
};

class VESKORA_UI_EXPORT TFrameBase : public QWidget {
    Q_OBJECT
public:
    explicit TFrameBase(QWidget* parent = nullptr) : QWidget(parent) {}
    ~TFrameBase() override;
};

// A modal dialog run through the host. Before it closes with OK, CloseQuery may refuse by
// raising: the dialog stays open with what was entered and the host shows the error. The form kit
// (FormKit.h) holds what a dialog is built from.
class VESKORA_UI_EXPORT TDialogBase : public QDialog {
    Q_OBJECT
public:
    explicit TDialogBase(QWidget* parent = nullptr);
    ~TDialogBase() override;

    // True when the dialog closed with OK.
    bool Execute();
    // The OK button's action: runs the close query, and closes only when it passes.
    void Accept() { done(QDialog::Accepted); }
    void done(int result) override;

    // The field that has the focus when the dialog opens. Without one, or while it cannot take the
    // focus, the focus goes to the first field that takes it from the Tab key, never to a page
    // control's tab bar.
    void SetFirstField(QWidget* field) { m_firstField = field; }
    QWidget* FirstField() const;

protected:
    virtual void CloseQuery() {}
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QWidget> m_firstField;
};
