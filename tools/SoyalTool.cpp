// soyal-tool: reads and converts what the access service stores, for site engineers.
#include "ObjectJson.h"
#include "core/Exceptions.h"
#include "model/AccessCommon.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <cstdio>

namespace {

// Turns a command line into calls on the model code and prints the answer on standard output. Run
// takes the command word off the arguments, pulls out options where a command has them, and counts
// what is left before using it by position. HexArgument, ReadStdin and NewObject bring input into
// buffers and objects; ParamsHex and Json bring an object back to text. Bad usage travels as
// UsageError and bad data as Exception, which main turns into exit codes 2 and 1.
const char* const Usage =
    "usage:\n"
    "  soyal-tool card to-value TEXT\n"
    "  soyal-tool card to-text VALUE\n"
    "  soyal-tool card check [--format 0|1] TEXT\n"
    "  soyal-tool model NAME\n"
    "  soyal-tool typecode CODE\n"
    "  soyal-tool firmware BYTE\n"
    "  soyal-tool new channel|group|node [--type MODEL]\n"
    "  soyal-tool decode channel|group|node HEX\n"
    "  soyal-tool encode channel|group|node          (JSON on standard input)\n"
    "  soyal-tool status channel|node [--version N] HEX\n"
    "Numbers are decimal or 0x-hex; \"-\" in place of HEX reads it from standard input.\n";

// Stands apart from Exception so that main can tell a wrong command line, which gets the usage
// text after its message, from wrong data, which gets the message alone.
struct UsageError {
    QString message;
};

// Being noreturn, it lets NewObject and Run end in a call to it without a value to return.
[[noreturn]] void Fail(const QString& message) {
    throw UsageError{message};
}

void Out(const QString& text) {
    QTextStream(stdout) << text << '\n';
}

// Both limits are allowed values. With 0 to 255, "0x1F" gives 31, "256" is refused, and so is
// "1F", since the prefix alone selects base 16. The casts to quint8 and int at the callers rely on
// this range check.
qint64 Number(const QString& text, qint64 low, qint64 high, const char* what) {
    bool ok = false;
    const qint64 v = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                         ? text.mid(2).toLongLong(&ok, 16)
                         : text.toLongLong(&ok, 10);
    if (!ok || v < low || v > high)
        Fail(QStringLiteral("%1 must be a number from %2 to %3, not \"%4\"")
                 .arg(QLatin1String(what))
                 .arg(low)
                 .arg(high)
                 .arg(text));
    return v;
}

// Reads until the input ends, so at a terminal it waits for the operator to close the input.
QByteArray ReadStdin() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) throw Exception(QStringLiteral("Cannot read standard input"));
    return in.readAll();
}

QByteArray HexArgument(const QString& arg) {
    QByteArray text = arg == QLatin1String("-") ? ReadStdin() : arg.toLatin1();
    // Drops the line end that a pipe or a file leaves after the digits; white space between digits
    // is still refused below.
    text = text.trimmed();
    // fromHex skips characters that are not hex digits instead of failing, so a typing slip would
    // silently give other bytes.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw Exception(QStringLiteral("Not a hex string"));
    // fromHex would read an odd count as if a zero stood in front: "ABC" would become the bytes 0A
    // BC.
    if (text.size() % 2) throw Exception(QStringLiteral("Hex string has an odd number of digits"));
    return QByteArray::fromHex(text);
}

// Takes "--name VALUE" out of args, if present.
QString TakeOption(QStringList& args, const QString& name) {
    // Takes the first occurrence; a repeated option stays in args and then fails the count of
    // arguments.
    const qsizetype i = args.indexOf(name);
    if (i < 0) return {};
    if (i + 1 >= args.size()) Fail(QStringLiteral("%1 needs a value").arg(name));
    const QString value = args.at(i + 1);
    // Name and value go together, so the operands keep their positions wherever the option was
    // written.
    args.remove(i, 2);
    return value;
}

// Fail does not return, so no null pointer leaves here and the callers use the result unchecked.
// The caller owns the object.
std::unique_ptr<TSoyalObject> NewObject(const QString& kind) {
    if (kind == QLatin1String("channel")) return std::make_unique<TCustomChannel>();
    if (kind == QLatin1String("group")) return std::make_unique<TCustomGroup>();
    if (kind == QLatin1String("node")) return std::make_unique<TTypedNode>();
    Fail(QStringLiteral("unknown object kind \"%1\"").arg(kind));
}

// The digits come in lower case without separators, a form HexArgument accepts.
QString ParamsHex(const TSoyalObject& object) {
    TBufferProtocol b;
    object.WriteParams(b);
    return QString::fromLatin1(b.Data().toHex());
}

QString Json(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString YesNo(bool v) {
    return v ? QStringLiteral("yes") : QStringLiteral("no");
}

// Without a default label a compiler can warn about a kind added later; until it has a case here
// it would print as none.
QString EditorName(TPropertyEditorKind kind) {
    switch (kind) {
    case TPropertyEditorKind::E716:
        return QStringLiteral("716");
    case TPropertyEditorKind::H721:
        return QStringLiteral("721");
    case TPropertyEditorKind::E725:
        return QStringLiteral("725");
    case TPropertyEditorKind::E829:
        return QStringLiteral("829");
    case TPropertyEditorKind::None:
        break;
    }
    return QStringLiteral("none");
}

// Call it after TakeOption: an option still in args would count as two more arguments.
void RequireCount(const QStringList& args, int count) {
    if (args.size() != count) Fail(QStringLiteral("wrong number of arguments"));
}

int Run(QStringList args) {
    if (args.isEmpty()) Fail(QStringLiteral("no command"));
    const QString command = args.takeFirst();

    if (command == QLatin1String("card")) {
        if (args.isEmpty()) Fail(QStringLiteral("card needs to-value, to-text or check"));
        const QString sub = args.takeFirst();
        if (sub == QLatin1String("check")) {
            const QString format = TakeOption(args, QStringLiteral("--format"));
            const quint8 cardFormat = format.isEmpty() ? 0 : quint8(Number(format, 0, 1, "--format"));
            RequireCount(args, 1);
            Out(CheckCardNumber(args.at(0), cardFormat));
            return 0;
        }
        // The count is tested before the word, so an unknown card command without an operand is
        // reported as a wrong number of arguments.
        RequireCount(args, 1);
        if (sub == QLatin1String("to-value"))
            Out(CardTextToValue(args.at(0)));
        else if (sub == QLatin1String("to-text"))
            Out(CardValueToText(args.at(0)));
        else
            Fail(QStringLiteral("unknown card command \"%1\"").arg(sub));
        return 0;
    }
    if (command == QLatin1String("model")) {
        RequireCount(args, 1);
        const QString name = args.at(0);
        Out(QStringLiteral("door=%1 efamily=%2 master=%3 max-index=%4 block=%5 editor=%6")
                .arg(YesNo(IsDoorModel(name)), YesNo(IsEFamilyModel(name)),
                     YesNo(RequiresMaster(Variant(name))))
                .arg(MaxNodeIndex(name))
                .arg(QLatin1String(PropertiesClassName(PropertiesKindOf(name))),
                     EditorName(PropertyEditorOf(name))));
        return 0;
    }
    if (command == QLatin1String("typecode")) {
        RequireCount(args, 1);
        Out(TypeCodeToModel(quint8(Number(args.at(0), 0, 255, "CODE"))));
        return 0;
    }
    if (command == QLatin1String("firmware")) {
        RequireCount(args, 1);
        Out(FirmwareVersionText(quint8(Number(args.at(0), 0, 255, "BYTE"))));
        return 0;
    }
    if (command == QLatin1String("new")) {
        const QString type = TakeOption(args, QStringLiteral("--type"));
        RequireCount(args, 1);
        auto object = NewObject(args.at(0));
        if (!type.isEmpty()) {
            // The cast tells whether the object is a node, so --type with a channel or a group
            // ends as a usage error.
            auto* node = dynamic_cast<TCustomNode*>(object.get());
            if (!node) Fail(QStringLiteral("--type is for nodes"));
            node->SetNodeType(type);
        }
        Out(ParamsHex(*object));
        return 0;
    }
    if (command == QLatin1String("decode")) {
        RequireCount(args, 2);
        auto object = NewObject(args.at(0));
        TBufferProtocol blob(HexArgument(args.at(1)));
        object->ReadParams(blob);
        // Bytes left over mean the input is not the params of this kind alone, so nothing is
        // printed.
        if (!blob.AtEnd())
            throw EReadError(QStringLiteral("%1 bytes left after the params").arg(blob.Remaining()));
        // NewObject makes a channel, a group or a node, so what fails the first two casts must be
        // a node. A fourth kind needs its own branch here and in encode.
        if (auto* c = dynamic_cast<TCustomChannel*>(object.get()))
            Out(Json(ObjectJson::ChannelParams(*c)));
        else if (auto* g = dynamic_cast<TCustomGroup*>(object.get()))
            Out(Json(ObjectJson::GroupParams(*g)));
        else
            Out(Json(ObjectJson::NodeParams(*static_cast<TCustomNode*>(object.get()))));
        return 0;
    }
    if (command == QLatin1String("encode")) {
        RequireCount(args, 1);
        auto object = NewObject(args.at(0));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(ReadStdin(), &error);
        if (error.error != QJsonParseError::NoError)
            throw Exception(
                QStringLiteral("Invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
        // A JSON array parses without error, and doc.object() would then be empty, so encode would
        // print an object with nothing applied.
        if (!doc.isObject()) throw Exception(QStringLiteral("The JSON must be one object"));
        if (auto* c = dynamic_cast<TCustomChannel*>(object.get()))
            ObjectJson::ApplyChannelParams(*c, doc.object());
        else if (auto* g = dynamic_cast<TCustomGroup*>(object.get()))
            ObjectJson::ApplyGroupParams(*g, doc.object());
        else
            ObjectJson::ApplyNodeParams(*static_cast<TCustomNode*>(object.get()), doc.object());
        Out(ParamsHex(*object));
        return 0;
    }
    if (command == QLatin1String("status")) {
        const QString version = TakeOption(args, QStringLiteral("--version"));
        // Without --version the record is read as one from a sender of version 23.
        const int senderVersion = version.isEmpty() ? 23 : int(Number(version, 0, INT_MAX, "--version"));
        RequireCount(args, 2);
        TBufferProtocol record(HexArgument(args.at(1)));
        if (args.at(0) == QLatin1String("channel")) {
            TCustomChannel c;
            c.ReadStatus(record, senderVersion);
            Out(Json(ObjectJson::ChannelStatus(c)));
        } else if (args.at(0) == QLatin1String("node")) {
            TCustomNode n;
            n.ReadStatus(record, senderVersion);
            Out(Json(ObjectJson::NodeStatus(n)));
        } else {
            Fail(QStringLiteral("status is for channel or node"));
        }
        // The JSON is already printed at this point, so surplus bytes show as an error beside it,
        // whereas decode checks first and prints nothing.
        if (!record.AtEnd())
            throw EReadError(QStringLiteral("%1 bytes left after the status record").arg(record.Remaining()));
        return 0;
    }
    Fail(QStringLiteral("unknown command \"%1\"").arg(command));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // The first argument is the program itself.
    args.removeFirst();
    try {
        return Run(args);
    } catch (const UsageError& e) {
        // Errors go to standard error, so a pipe on standard output receives results alone.
        std::fprintf(stderr, "soyal-tool: %s\n%s", e.message.toUtf8().constData(), Usage);
        return 2;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
