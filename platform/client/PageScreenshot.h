#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class TClientHost;
class TMainWindow;

// Draws one settings page into a PNG once the objects are loaded and the service has ended its
// first batch of events, so the page shows the live state. Finished tells the exit code: 0 when
// the file was written.
class TPageScreenshot : public QObject {
    Q_OBJECT
public:
    TPageScreenshot(TClientHost& host, TMainWindow& window, QString fileName, QString pagePath,
                    int timeoutMs = 60000);
    const QString& Error() const { return m_error; }

signals:
    void Finished(int exitCode);

private:
    void Ready();
    void Take();
    void Fail(const QString& error);

    TClientHost& m_host;
    TMainWindow& m_window;
    QString m_fileName;
    QString m_pagePath;
    QString m_error;
    bool m_loaded = false;
    bool m_done = false;
    QTimer m_timeout;
};
