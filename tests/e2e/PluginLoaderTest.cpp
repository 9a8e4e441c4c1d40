// The host takes every library of its plug-in folder that is a plug-in, and only those.
#include "client/PluginLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Fills a temporary folder with a real plug-in, a library without the entry point and a text file,
// loads it with TPluginLoader and checks which libraries come back and what is reported about the
// rest. The second test takes the record of the same plug-in through LoadFile and GetPluginInfo
// and passes spoilt copies of it to CheckRecord.
TEST(PluginLoaderTest, OnlyLibrariesWithAValidRecordAreTaken) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(SOYAL_PLUGIN), folder.filePath(QStringLiteral("libsoyal.so"))));
    // A real library without the entry point, and a file that is no library at all.
    ASSERT_TRUE(QFile::copy(QStringLiteral(NOT_A_PLUGIN), folder.filePath(QStringLiteral("libcore.so"))));
    QFile junk(folder.filePath(QStringLiteral("junk.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();

    TPluginLoader loader;
    const std::vector<TPluginLibrary> found = loader.LoadFolder(folder.path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(QFileInfo(found.front().FileName).fileName(), QStringLiteral("libsoyal.so"));
    TVeskoraClientPluginInfo info;
    found.front().GetPluginInfo(&info);
    EXPECT_EQ(info.Name, QStringLiteral("Soyal"));

    // Only the refused files leave a report: three files went in, one was taken, so two reports
    // remain. The order does not follow the copying, as libcore.so was put there before junk.so.
    const QStringList reports = loader.Reports();
    ASSERT_EQ(reports.size(), 2) << reports.join(QLatin1Char('\n')).toStdString();
    // In name order.
    EXPECT_TRUE(reports.at(0).contains(QLatin1String("junk.so")));
    EXPECT_TRUE(reports.at(1).contains(QLatin1String("libcore.so")) &&
                reports.at(1).contains(QLatin1String("no GetPluginInfo")));
}

TEST(PluginLoaderTest, ARecordWithoutNameClassOrComponentIsRefused) {
    const struct {
        const char* name;
        void (*spoil)(TVeskoraClientPluginInfo&);
        const char* reason;
    } cases[] = {
        {"name", [](TVeskoraClientPluginInfo& i) { i.Name.clear(); }, "no name"},
        {"class", [](TVeskoraClientPluginInfo& i) { i.PluginClass = nullptr; }, "no plug-in class"},
        {"component", [](TVeskoraClientPluginInfo& i) { i.ComponentId = 0; }, "no component"},
    };
    TPluginLoader loader;
    TPluginLibrary soyal;
    ASSERT_TRUE(loader.LoadFile(QStringLiteral(SOYAL_PLUGIN), soyal));
    TVeskoraClientPluginInfo good;
    soyal.GetPluginInfo(&good);
    // An empty answer means the record is accepted. Without this check a refusal below could come
    // from something other than the spoilt field.
    EXPECT_TRUE(TPluginLoader::CheckRecord(good).isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is filled afresh for each case, so exactly one field is bad at a time.
        TVeskoraClientPluginInfo info;
        soyal.GetPluginInfo(&info);
        c.spoil(info);
        EXPECT_TRUE(TPluginLoader::CheckRecord(info).contains(QLatin1String(c.reason)));
    }
}
