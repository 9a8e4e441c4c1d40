#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QDialog;
class TLinkedTreeNode;
class TVeskoraTreeList;
class TClientHost;
class QPixmap;
class TMainWindow;

// Draws one settings page, or a dialog opened from one, into a PNG once the objects are loaded
// and the service has ended its first batch of events, so it shows the live state. Finished
// tells the exit code: 0 when the file was written.
//
// A dialog is named "kind:object name:page caption" ("node:Peauks:Ukse seaded"): the object's
// row is opened from the tree of its settings page as a double click (or its context menu's
// item) does, and the dialog is drawn on the page of that caption, in the interface's language,
// then closed without saving. The kinds are rows of one table in PageScreenshot.cpp. The kind
// "user" opens a user by name in the user editor instead ("user:Mari Tamm:Soyal"). A map is named
// by its name in the map list ("Peamaja") and opened from the list as the operator does, in the
// window at its size. "log::" draws the main window on the activity log, "analysis::" the dialog
// a click on its newest refused card of a known user opens. The kind "paste" opens the dialog of an item of
// the users' bar and pastes a file's text into it ("paste:bbUsersImport:rows.csv").
class TPageScreenshot : public QObject {
    Q_OBJECT
public:
    TPageScreenshot(TClientHost& host, TMainWindow& window, QString fileName, QString pagePath,
                    int timeoutMs = 60000);
    // Draws the dialog instead of a page.
    void SetDialog(const QString& dialog) { m_dialog = dialog; }
    // Draws the main window showing the map of that name instead of a page.
    void SetMap(const QString& map) { m_map = map; }
    // Expands every tree of the page before drawing it.
    void SetExpand(bool expand) { m_expand = expand; }
    const QString& Error() const { return m_error; }

signals:
    void Finished(int exitCode);

private:
    void Ready();
    void Take();
    void OpenDialog();
    // The user of that name in the user editor.
    void OpenUser(const QString& name);
    // Starts watching for the modal dialog that the next call opens.
    void WhenModal();
    void DialogOpened(QDialog* dialog);
    void OpenFromMenu(TVeskoraTreeList* tree, TLinkedTreeNode* row, const QString& item);
    void OpenMapPopup(const QString& nodeName);
    // The main window on the activity log; with clickRefused the dialog a click on the newest
    // refused card of a known user opens.
    void ShowLog(bool clickRefused);
    void OpenPasted(const QString& item, const QString& fileName);
    void TakeDialog();
    void WalkToLastPage();
    void OpenMap();
    void TakeMap();
    // Writes the image to the file asked for; false (and failed) when it cannot.
    bool Save(const QPixmap& image);
    void Fail(const QString& error);

    TClientHost& m_host;
    TMainWindow& m_window;
    QString m_fileName;
    QString m_pagePath;
    QString m_dialog;
    QString m_pasted; // the text the kind "paste" pastes; null for the other kinds
    QString m_map;
    QString m_error;
    bool m_expand = false;
    bool m_loaded = false;
    bool m_done = false;
    QTimer m_timeout;
    QTimer m_poll;
    QPointer<QDialog> m_openDialog;
    bool m_dialogSeen = false;
};
