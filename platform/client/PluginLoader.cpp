/*
 * Loads the shared libraries of a folder, asks each for its registration record and keeps those
 * whose record is complete. A library that fails a step is reported and left out, and the search
 * goes on with the next.
 */
#include "PluginLoader.h"

#include "HostLog.h"

#include <QDir>
#include <QLibrary>

std::vector<TPluginLibrary> TPluginLoader::LoadFolder(const QString& folder) {
    std::vector<TPluginLibrary> found;
    const QDir dir(folder);
    if (!dir.exists()) {
        Report(QStringLiteral("plug-in folder %1 does not exist").arg(folder));
        return found;
    }
    const QStringList names = dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        TPluginLibrary library;
        if (LoadFile(dir.filePath(name), library)) found.push_back(std::move(library));
    }
    return found;
}

bool TPluginLoader::LoadFile(const QString& fileName, TPluginLibrary& out) {
    auto library = std::make_shared<QLibrary>(fileName);
    if (!library->load()) {
        Report(QStringLiteral("%1 skipped: %2").arg(fileName, library->errorString()));
        return false;
    }
    auto entry = reinterpret_cast<TGetPluginInfo>(library->resolve("GetPluginInfo"));
    if (!entry) {
        Report(QStringLiteral("%1 skipped: no GetPluginInfo").arg(fileName));
        // Unloaded by hand, since destroying a QLibrary does not unload it.
        library->unload();
        return false;
    }
    TVeskoraClientPluginInfo info;
    // The library fills the record itself, so its code runs here before it has been accepted.
    entry(&info);
    if (const QString reason = CheckRecord(info); !reason.isEmpty()) {
        Report(QStringLiteral("%1 skipped: %2").arg(fileName, reason));
        library->unload();
        return false;
    }
    // Written only after the checks have passed, so a failed call leaves out untouched.
    out.FileName = fileName;
    out.Library = std::move(library);
    out.GetPluginInfo = entry;
    return true;
}

// Gives the first thing found missing; an empty text means the record is usable.
QString TPluginLoader::CheckRecord(const TVeskoraClientPluginInfo& info) {
    if (info.Name.isEmpty()) return QStringLiteral("its registration record has no name");
    if (!info.PluginClass) return QStringLiteral("its registration record has no plug-in class");
    if (info.ComponentId == 0) return QStringLiteral("its registration record names no component");
    return {};
}

void TPluginLoader::Report(const QString& text) {
    m_reports << text;
    qCWarning(lcPlugins).noquote() << text;
}
