#include "PageScreenshot.h"

#include "ClientHost.h"
#include "MainWindow.h"
#include "SettingsWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

TPageScreenshot::TPageScreenshot(TClientHost& host, TMainWindow& window, QString fileName, QString pagePath,
                                 int timeoutMs)
    : QObject(&window), m_host(host), m_window(window), m_fileName(std::move(fileName)),
      m_pagePath(std::move(pagePath)) {
    connect(&host, &TClientHost::ObjectsLoaded, this, [this] { m_loaded = true; });
    connect(&host, &TClientHost::EventsDone, this, [this] {
        if (m_loaded && !m_done) Ready();
    });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("the service gave no objects and events within the time (%1)")
                 .arg(m_host.StateText()));
    });
    m_timeout.start(timeoutMs);
}

void TPageScreenshot::Ready() {
    m_done = true;
    TSettingsWindow* settings = m_window.SettingsWindow();
    if (!settings->ShowPage(m_pagePath)) {
        Fail(QStringLiteral("no settings page \"%1\"; the pages are: %2")
                 .arg(m_pagePath, settings->PagePaths().join(QStringLiteral(", "))));
        return;
    }
    // The page builds itself when shown; one more turn of the loop lets it lay out and paint.
    QTimer::singleShot(300, this, &TPageScreenshot::Take);
}

void TPageScreenshot::Take() {
    // The page as an operator sees it on opening: what is cut off or closed there shows so here.
    const QPixmap image = m_window.SettingsWindow()->grab();
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    if (image.isNull() || !image.save(m_fileName, "PNG")) {
        Fail(QStringLiteral("could not write %1").arg(m_fileName));
        return;
    }
    m_timeout.stop();
    emit Finished(0);
}

void TPageScreenshot::Fail(const QString& error) {
    m_done = true;
    m_timeout.stop();
    m_error = error;
    emit Finished(1);
}
