// The tool as site engineers call it: arguments in, text and exit status out.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// An exitCode of -1 marks a run that did not end normally, so it can't be mistaken for the
// statuses 0, 1 and 2 that the tests expect.
struct TRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool as a separate process, feeds it input and collects both streams. Standard output
// is trimmed so that a closing line break does not count in comparisons; standard error is kept as
// written.
TRun Tool(const QStringList& args, const QByteArray& input = QByteArray()) {
    QProcess p;
    p.start(QStringLiteral(SOYAL_TOOL), args);
    p.write(input);
    // Closed even when input is empty: a command that reads standard input to its end would
    // otherwise wait until the 30 seconds are over.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError())};
}

// Text that is not a JSON object gives an empty one, so a bad answer shows up as missing fields in
// the checks that follow.
QJsonObject Json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Card text keeps the upper half of the value before its last five digits: 1200345 is 12 and
// 00345, and 12 * 65536 + 345 = 786777. Firmware 0x4A reads as 4.10 because each half of the byte
// is printed as a decimal number. An unknown model or type code is still an answer, with exit
// status 0.
TEST(SoyalTool, AnswersEachCommand) {
    struct Case {
        QStringList args;
        int exitCode;
        QString out;
    } cases[] = {
        {{"card", "to-value", "1200345"}, 0, "786777"},
        {{"card", "to-text", "786777"}, 0, "1200345"},
        {{"card", "check", "--format", "1", "98:76 54"}, 0, "9876054"},
        {{"card", "check", "6553565535"}, 0, "6553565535"},
        {{"model", "AR331H"},
         0,
         "door=yes efamily=no master=yes max-index=16 block=TDoorProperties editor=721"},
        {{"model", "AR725E"},
         0,
         "door=yes efamily=yes master=no max-index=254 block=TAr725EProperties editor=725"},
        {{"model", "X"}, 0, "door=no efamily=no master=no max-index=254 block=TNodeProperties editor=none"},
        {{"typecode", "0xc4"}, 0, "AR829E"},
        {{"typecode", "0"}, 0, QStringLiteral("Tundmatu seadme tüüp (0)")},
        {{"firmware", "0x4A"}, 0, "4.10"},
        {{"firmware", "0"}, 0, "teadmata"},
        {{"new", "channel"}, 0, "000000000c000000312f393630302d382d4e2d3101000000"},
        {{"new", "group"}, 0, "00000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = Tool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
    }
}

// Status 1 means that a value or record was refused, status 2 that the command line itself was. A
// type code of 256 counts as usage, being one past a byte. Card 6553665535 fails because its left
// part, 65536, no longer fits 16 bits, while 65535 does.
TEST(SoyalTool, RefusesBadInputAndBadUsage) {
    struct Case {
        QStringList args;
        int exitCode;
        QString errContains;
    } cases[] = {
        {{"card", "check", "6553665535"},
         1,
         QStringLiteral("\"6553665535\" ei ole vastuvõetav kaardi number!")},
        {{"card", "to-value", "12a"}, 1, "not a valid integer"},
        {{"decode", "node", "0000"}, 1, ""},
        {{"decode", "channel", "zz"}, 1, "hex"},
        {{"status", "node", "0100"}, 1, ""},
        {{}, 2, "usage"},
        {{"typecode", "256"}, 2, "CODE"},
        {{"new", "door"}, 2, "unknown object kind"},
        {{"card", "check", "--format", "2", "1"}, 2, "--format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const TRun r = Tool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // A refused call must print nothing here, so a script that captures the output can't take
        // a partial result for an answer.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(r.err.contains(c.errContains)) << r.err.toStdString();
    }
}

TEST(SoyalTool, DecodeAndEncodeRoundTripEveryKind) {
    for (const QStringList& made :
         {QStringList{"new", "channel"}, QStringList{"new", "group"},
          QStringList{"new", "node", "--type", "AR725E"}, QStringList{"new", "node", "--type", "AR721H"}}) {
        SCOPED_TRACE(made.join(' ').toStdString());
        const QString hex = Tool(made).out;
        // The dash makes decode read the hex from standard input; made.at(1) is the object kind,
        // which both directions need.
        const TRun decoded = Tool({"decode", made.at(1), "-"}, hex.toLatin1());
        // Fatal, because the JSON printed here is the input of the encode call below.
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
        const TRun encoded = Tool({"encode", made.at(1)}, decoded.out.toUtf8());
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err.toStdString();
        // Equal hex shows that the JSON carries every byte of the record. The two node types
        // matter because their property blocks differ.
        EXPECT_EQ(encoded.out, hex);
    }
}

TEST(SoyalTool, JsonShowsTheStoredFields) {
    const TRun channel =
        Tool({"encode", "channel"}, R"({"ChannelType":1,"Address":"192.0.2.10:1621","PollEvents":false})");
    ASSERT_EQ(channel.exitCode, 0) << channel.err.toStdString();
    // The hex goes in as an argument here, the other way to hand a record to decode.
    const QJsonObject c = Json(Tool({"decode", "channel", channel.out}).out);
    EXPECT_EQ(c.value("ChannelType").toInt(), 1);
    EXPECT_EQ(c.value("Address").toString(), QStringLiteral("192.0.2.10:1621"));
    // The default of true makes a missing field fail, where a plain toBool() would pass it as
    // false.
    EXPECT_FALSE(c.value("PollEvents").toBool(true));

    const TRun node =
        Tool({"encode", "node"}, R"({"NodeType":"AR721H","MasterId":null,"Identifier":"Uks","Index":3})");
    ASSERT_EQ(node.exitCode, 0) << node.err.toStdString();
    const QJsonObject n = Json(Tool({"decode", "node", node.out}).out);
    // A missing key would be undefined, not null, so this also proves that MasterId is written
    // out; an unassigned Latitude is left out instead.
    EXPECT_TRUE(n.value("MasterId").isNull());
    EXPECT_FALSE(n.contains("Latitude")); // unassigned
    EXPECT_EQ(n.value("Identifier").toString(), QStringLiteral("Uks"));
    // None of these properties were in the input: encode picks the block by NodeType and fills it
    // with that type's defaults.
    const QJsonObject props = n.value("Properties").toObject();
    EXPECT_EQ(props.value("Class").toString(), QStringLiteral("TDoorProperties"));
    EXPECT_FALSE(props.value("OldFormat").toBool(true));
    EXPECT_EQ(props.value("DoorNumber").toInt(), 1);
    EXPECT_EQ(props.value("ParamsRecord").toObject().value("DuressCode").toInt(), 5284);

    const TRun wrongKind = Tool({"encode", "node"}, R"({"Index":"three"})");
    EXPECT_EQ(wrongKind.exitCode, 1);
    EXPECT_TRUE(wrongKind.err.contains("Index"));
}

TEST(SoyalTool, StatusRecordsByVersion) {
    // Flags 0x13, ExtStatus 0x10, firmware 0x21, then the schedule.
    const QString record = "130010002100"
                           "01"
                           "e4490b00"
                           "00000000"
                           "e4490b00"
                           "805bfc02";
    const QJsonObject full = Json(Tool({"status", "node", record}).out);
    EXPECT_EQ(full.value("Flags").toInt(), 0x13);
    EXPECT_EQ(full.value("FirmwareVersion").toInt(), 0x21);
    EXPECT_TRUE(full.value("Schedule").toObject().value("Active").toBool());
    // Numbers are stored low byte first: e4490b00 is 0x000b49e4, which is 739812.
    EXPECT_EQ(full.value("Schedule").toObject().value("FromDate").toInt(), 739812);

    // Eight hex digits are four bytes, just Flags and ExtStatus. Version 4 ends there, so the
    // firmware version stays 0.
    const QJsonObject old = Json(Tool({"status", "node", "--version", "4", record.left(8)}).out);
    EXPECT_EQ(old.value("ExtStatus").toInt(), 0x10);
    EXPECT_EQ(old.value("FirmwareVersion").toInt(), 0);
    // Bytes left over mean the version does not fit the record.
    EXPECT_EQ(Tool({"status", "node", "--version", "4", record}).exitCode, 1);

    const QJsonObject channel = Json(Tool({"status", "channel",
                                           "05"
                                           "04000000"
                                           "6c616562"
                                           "1e000000"
                                           "78000000"
                                           "21"
                                           "00000000"})
                                         .out);
    EXPECT_EQ(channel.value("Status").toInt(), 5);
    // The text is stored as a four-byte length, here 4, followed by that many bytes.
    EXPECT_EQ(channel.value("StatusText").toString(), QStringLiteral("laeb"));
    EXPECT_EQ(channel.value("ProgressMax").toInt(), 120);
}
