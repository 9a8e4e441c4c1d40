#pragma once

#include "ui/ServicePlugin.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QLibrary;

// A plug-in library the host found usable: its registration record and its entry point.
struct TPluginLibrary {
    QString FileName;
    std::shared_ptr<QLibrary> Library;
    TGetPluginInfo GetPluginInfo = nullptr;
};

// Finds the plug-in libraries of a folder. A library is one when it loads and exports
// GetPluginInfo; anything else is reported and skipped, so the folder may hold other libraries.
class TPluginLoader {
public:
    // Every "*.so" of the folder, in name order.
    std::vector<TPluginLibrary> LoadFolder(const QString& folder);
    // One library; false (and a report) when it is no plug-in.
    bool LoadFile(const QString& fileName, TPluginLibrary& out);
    // Whether a filled record names a plug-in the host can create; the reason when it cannot.
    static QString CheckRecord(const TVeskoraClientPluginInfo& info);

    // What was skipped, and why, one line each.
    const QStringList& Reports() const { return m_reports; }

private:
    void Report(const QString& text);
    QStringList m_reports;
};
