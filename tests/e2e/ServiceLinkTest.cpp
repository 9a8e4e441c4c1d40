// The host's link against a scripted peer on loopback: what the host makes of replies,
// broadcasts and a peer that misbehaves, without a service behind it.
#include "client/ServiceLink.h"
#include "core/Exceptions.h"
#include "core/LinkProtocol.h"
#include "core/WireNames.h"
#include "tests/support/TlsTestLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    // The condition is tested ahead of the deadline, so one that already holds succeeds at once,
    // and it is tested again after the last round of events.
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // Pending events are handled for about 20 ms at most before the condition is looked at
        // again, so the timeout is kept even when events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The id has to be that of the request being answered, since the link tells the frames of its call
// from others by it.
QByteArray Reply(qint32 id, const QByteArray& result) {
    return Link::EncodeFrame(Link::TReply::Success(result), id);
}

QByteArray Refusal(qint32 id, const QString& message) {
    return Link::EncodeFrame(Link::TReply::Refusal(QStringLiteral("EVeskoraReplyError"), message), id);
}

// A status batch with one entry. It is encoded without a request id, as it answers no call and
// reaches the test through OnBroadcast.
QByteArray StatusFrame(qint32 objectId) {
    return Link::EncodeFrame(Link::TStatusBatch{{{objectId, 23, QByteArray("\x01\x02", 2)}}});
}

// Answers each request frame with what the test's handler writes back.
class TScriptedPeer {
public:
    TScriptedPeer() {
        // Port 0 lets the system pick a free port, which Port() reads back, so several peers can
        // listen side by side in one test.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, [this] {
                m_reader.Append(m_socket->readAll());
                // One read can bring part of a frame or several at once. The reader keeps an
                // unfinished one until the rest arrives, and the loop takes the complete ones in
                // order.
                while (std::optional<Link::TFrame> frame = m_reader.Next()) {
                    ++Requests;
                    // Without a handler a request is read and left unanswered.
                    if (OnRequest) OnRequest(*m_socket, *frame);
                }
            });
        });
    }
    quint16 Port() const { return m_server.serverPort(); }
    // Set by the test before the call it is to answer. It gets the socket, so it can write several
    // frames, none at all, or close the connection.
    std::function<void(QTcpSocket&, Link::TFrame&)> OnRequest;
    int Requests = 0;

private:
    TlsTestLink::TServer m_server;
    QTcpSocket* m_socket = nullptr;
    Link::TFrameReader m_reader;
};

// Joins a TServiceLink to a TScriptedPeer over loopback before each test and records what the link
// reports: broadcasts in delivered, the reasons for a loss in lost. A test sets the peer's
// OnRequest, makes a call on the link, and then runs events with WaitFor, because broadcasts and
// losses may be reported after the call has ended. Tests that go through several peers clear the
// lists between them.
class TServiceLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        link.OnBroadcast = [this](Link::TFrame& frame) {
            // Noted as kind@depth: "66@0" is a frame of kind 66 delivered while no call was in
            // progress.
            delivered << QStringLiteral("%1@%2").arg(int(frame.FrameKind)).arg(link.CallDepth());
        };
        link.OnLost = [this](const QString& reason) { lost << reason; };
        // The peer shows the test's own certificate, so its fingerprint is pinned before
        // ConnectTo, which has to accept it.
        link.SetPeerCheck(PinnedPeer(TlsTestLink::OwnFingerprint()));
        ASSERT_TRUE(link.ConnectTo(QStringLiteral("127.0.0.1"), peer.Port()))
            << link.LastError().toStdString();
    }

    TScriptedPeer peer;
    TServiceLink link;
    QStringList delivered;
    QStringList lost;
};

} // namespace

// The peer sends two broadcasts ahead of the reply, so the link meets them while the call is
// waiting. It has to keep them, return the reply, and hand them over later from the event loop.
TEST_F(TServiceLinkTest, BroadcastsDuringACallComeAfterItInOrder) {
    peer.OnRequest = [](QTcpSocket& socket, Link::TFrame& frame) {
        EXPECT_EQ(frame.FrameKind, Link::Kind::Command);
        const Link::TCommandRequest request = Link::TCommandRequest::Read(frame.Body);
        EXPECT_EQ(request.Name, WireNames::Command::UploadSettings);
        EXPECT_EQ(request.Payload, QByteArray(8, '\xff'));
        socket.write(StatusFrame(7));
        socket.write(Link::EncodeFrame(Link::Kind::EventsDone, 0, {}));
        socket.write(Reply(frame.RequestId, QByteArray("ok")));
    };
    const QByteArray result = link.ExecuteCommand(WireNames::Command::UploadSettings, QByteArray(8, '\xff'));
    EXPECT_EQ(result, QByteArray("ok"));
    // No events have run since the call returned, so an entry here could only have been made
    // during it.
    EXPECT_TRUE(delivered.isEmpty()) << "delivered inside the call";
    ASSERT_TRUE(WaitFor([&] { return delivered.size() == 2; }));
    // Status first, EventsDone second, as they were sent, and both at depth 0, outside the call.
    EXPECT_EQ(delivered, (QStringList{QStringLiteral("66@0"), QStringLiteral("67@0")}));
    EXPECT_TRUE(lost.isEmpty());
}

// A refusal is a proper answer: the call throws with the service's text unchanged, while the
// connection stays up and no loss is reported.
TEST_F(TServiceLinkTest, ARefusalCarriesTheServiceMessageAndKeepsTheLink) {
    peer.OnRequest = [](QTcpSocket& socket, Link::TFrame& frame) {
        socket.write(Refusal(frame.RequestId, QStringLiteral("violation of UNQ_ACCESS_NODES_1")));
    };
    try {
        link.Query(QStringLiteral("Get network error"), {Variant(3)});
        FAIL() << "no refusal";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("violation of UNQ_ACCESS_NODES_1"));
    }
    EXPECT_TRUE(link.Connected());
    EXPECT_TRUE(lost.isEmpty());
}

// Three ways for a peer to fail one request: closing, announcing too large a frame, and staying
// silent. In each case the waiting call has to throw, the link has to be down, and OnLost has to
// be called once with a fitting reason.
TEST_F(TServiceLinkTest, AMisbehavingPeerEndsTheCallAndTheLinkIsReportedLostOnce) {
    const struct {
        const char* name;
        std::function<void(QTcpSocket&, Link::TFrame&)> act;
        const char* reason;
    } cases[] = {
        {"closes", [](QTcpSocket& s, Link::TFrame&) { s.disconnectFromHost(); }, "sulges"},
        {"oversized frame",
         [](QTcpSocket& s, Link::TFrame&) {
             char length[4];
             // Just the four length bytes are sent, one above the limit, so the link has to refuse
             // on the length alone instead of waiting for a body.
             qToLittleEndian(quint32(Link::MaxFrameSize + 1), length);
             s.write(length, 4);
         },
         "exceeds"},
        {"silent", [](QTcpSocket&, Link::TFrame&) {}, "ei vastanud"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a peer of its own, and ConnectTo moves the one link over to it after the
        // loss in the case before.
        TScriptedPeer misbehaving;
        misbehaving.OnRequest = c.act;
        lost.clear();
        // The silent case ends by this timeout and nothing else, so half a second keeps the test
        // short.
        link.SetCallTimeout(500);
        ASSERT_TRUE(link.ConnectTo(QStringLiteral("127.0.0.1"), misbehaving.Port()));
        EXPECT_THROW(link.ExecuteCommand(QStringLiteral("UploadCancel"), QByteArray(4, '\0')),
                     EVeskoraReplyError);
        EXPECT_FALSE(link.Connected());
        ASSERT_TRUE(WaitFor([&] { return !lost.isEmpty(); }));
        // One more round of events gives a second report the chance to show before the count is
        // checked.
        QCoreApplication::processEvents();
        ASSERT_EQ(lost.size(), 1);
        EXPECT_TRUE(lost.first().contains(QLatin1String(c.reason))) << lost.first().toStdString();
        // A call on a link that is already down has to throw as well, not wait for an answer.
        EXPECT_THROW(link.ExecuteCommand(QStringLiteral("UploadCancel"), {}), EVeskoraReplyError);
    }
}

// OnLost is for losses the host did not ask for; closing the link itself leaves the list empty
// even after events have run.
TEST_F(TServiceLinkTest, ClosingByTheHostIsNoLoss) {
    link.Close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(link.Connected());
    EXPECT_TRUE(lost.isEmpty());
}

namespace {

// A complete node record in which the id and the name vary, as the tests tell records apart by
// these two.
Link::TObjectRecord Named(qint32 id, const QString& name) {
    Link::TObjectRecord r;
    r.ObjectType = QStringLiteral("Node");
    r.TypeName = QStringLiteral("Sõlm");
    r.ComponentId = 1;
    r.Id = id;
    r.Name = name;
    r.Params = QByteArray("\x01", 1);
    return r;
}

QByteArray Chunk(qint32 requestId, const QList<Link::TObjectRecord>& records) {
    return Link::EncodeFrame(Link::TObjectList{records}, requestId);
}

// The reply that ends a list. It carries the number of records announced, which the link compares
// with what it gathered from the chunks.
QByteArray ListEnd(qint32 requestId, qint32 count) {
    return Reply(requestId, Link::Fields(Link::TObjectListEnd{count}));
}

} // namespace

TEST_F(TServiceLinkTest, TheObjectListIsGatheredFromTheChunksBeforeItsReply) {
    const QList<Link::TObjectRecord> first{Named(1, QStringLiteral("Fuajee")),
                                           Named(2, QStringLiteral("Ladu"))};
    const QList<Link::TObjectRecord> second{Named(3, QStringLiteral("Õu"))};
    peer.OnRequest = [&](QTcpSocket& socket, Link::TFrame& frame) {
        EXPECT_EQ(frame.FrameKind, Link::Kind::LoadObjects);
        socket.write(Chunk(frame.RequestId, first));
        // A chunk of another request (one that timed out) is no part of this list.
        socket.write(Chunk(frame.RequestId + 100, {Named(9, QStringLiteral("Võõras"))}));
        // A broadcast between two chunks has to wait for the end of the load, just as it does in a
        // command.
        socket.write(StatusFrame(7));
        socket.write(Chunk(frame.RequestId, second));
        // The total is 2 + 1 = 3 records; the one with the foreign request id is not counted.
        socket.write(ListEnd(frame.RequestId, 3));
    };
    const QList<Link::TObjectRecord> records = link.LoadObjects();
    QStringList names;
    for (const Link::TObjectRecord& r : records)
        names << QStringLiteral("%1 %2").arg(r.Id).arg(r.Name);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("1 Fuajee"), QStringLiteral("2 Ladu"), QStringLiteral("3 Õu")}));
    ASSERT_TRUE(WaitFor([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered.first(), QStringLiteral("66@0"));

    // A second load starts from nothing.
    EXPECT_EQ(link.LoadObjects().size(), 3);
    EXPECT_TRUE(lost.isEmpty());
}

// The first two cases send bytes that cannot be read as records, which costs the link. The third
// is well formed but one record short, so the load is refused and the connection stays.
TEST_F(TServiceLinkTest, AMalformedOrIncompleteObjectListIsRefused) {
    const struct {
        const char* name;
        std::function<void(QTcpSocket&, qint32 id)> send;
        bool linkLost;
    } cases[] = {
        {"count beyond the chunk",
         [](QTcpSocket& s, qint32 id) {
             TBufferProtocol b;
             // Announces 1000 records in a body that holds one more integer, so reading has to
             // stop at the end of the body whatever the count says.
             b.WriteInt(1000);
             b.WriteInt(0);
             s.write(Link::EncodeFrame(Link::Kind::ObjectListChunk, id, b.Data()));
             s.write(ListEnd(id, 1000));
         },
         true},
        {"record cut short",
         [](QTcpSocket& s, qint32 id) {
             QByteArray fields = Link::Fields(Link::TObjectList{{Named(1, QStringLiteral("Fuajee"))}});
             // Cutting three bytes from the end of a valid chunk leaves its last record
             // unfinished.
             fields.chop(3);
             s.write(Link::EncodeFrame(Link::Kind::ObjectListChunk, id, fields));
             s.write(ListEnd(id, 1));
         },
         true},
        {"fewer records than announced",
         [](QTcpSocket& s, qint32 id) {
             s.write(Chunk(id, {Named(1, QStringLiteral("Fuajee"))}));
             s.write(ListEnd(id, 2));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedPeer scripted;
        scripted.OnRequest = [&](QTcpSocket& s, Link::TFrame& frame) { c.send(s, frame.RequestId); };
        lost.clear();
        ASSERT_TRUE(link.ConnectTo(QStringLiteral("127.0.0.1"), scripted.Port()));
        EXPECT_THROW(link.LoadObjects(), EVeskoraReplyError);
        QCoreApplication::processEvents();
        // linkLost tells a broken stream from a list that was merely refused, so the state is
        // compared in both directions.
        EXPECT_EQ(!link.Connected(), c.linkLost);
        if (c.linkLost) {
            ASSERT_TRUE(WaitFor([&] { return !lost.isEmpty(); }));
            EXPECT_TRUE(lost.first().startsWith(QStringLiteral("Teenuselt tulid vigased andmed")))
                << lost.first().toStdString();
        }
    }
}

namespace {

Link::TLogEvent LogEventOf(const QString& text) {
    Link::TLogEvent e;
    e.RecordId = 1;
    e.EventCode = 5;
    e.Text = text;
    return e;
}

} // namespace

// A service that sends more than the link holds for it, while a call waits or not, loses the
// link, and the reason names the cap; what it sent is let go at once. What reaches a cap and no
// further is taken.
TEST_F(TServiceLinkTest, AServiceBeyondTheLinksCapsLosesTheLink) {
    // Caps far below what the cases send, so each is passed within a few frames or kilobytes.
    TLinkCaps caps;
    caps.MaxLoadObjects = 50;
    caps.MaxLoadBytes = 64 * 1024;
    caps.MaxQueuedBytes = 64 * 1024;
    auto records = [](int count, int paramBytes = 1) {
        QList<Link::TObjectRecord> list;
        for (int i = 1; i <= count; ++i) {
            list << Named(i, QStringLiteral("Uks %1").arg(i));
            // Replaces the single byte from Named, so a record can be made as heavy as a case
            // needs without changing their number.
            list.back().Params = QByteArray(paramBytes, 'p');
        }
        return list;
    };
    // The cap is a log event's frame body as the link reads it: that of a text of 500 characters.
    constexpr int logAtCap = 500;
    {
        Link::TFrameReader reader;
        reader.Append(Link::EncodeFrame(LogEventOf(QString(logAtCap, QLatin1Char('x')))));
        std::optional<Link::TFrame> frame = reader.Next();
        ASSERT_TRUE(frame);
        // Measured on an encoded frame, so the event's other fields are included. A text of 500
        // characters then fits exactly and one of 501 is just beyond.
        caps.MaxLogEventBytes = frame->Body.Size();
    }
    const struct {
        const char* What;
        bool Load; // a load, or a command
        std::function<void(QTcpSocket&, qint32 id)> Send;
        const char* Reason; // empty: taken
    } cases[] = {
        {"an object list that does not end", true,
         [&](QTcpSocket& s, qint32 id) {
             // 100 chunks of 10 are 1000 records against a cap of 50, which the sixth chunk
             // passes. No end is sent, so the cap has to stop the load.
             for (int i = 0; i < 100; ++i)
                 s.write(Chunk(id, records(10)));
         },
         "objektide nimekiri"},
        {"an object list of few, large objects", true,
         [&](QTcpSocket& s, qint32 id) {
             // Three records are far below the count cap, but their parameters are 3 * 30720 =
             // 92160 bytes against 65536. Two chunks, 61440 bytes of parameters, would still be
             // under it.
             for (int i = 0; i < 3; ++i)
                 s.write(Chunk(id, records(1, 30 * 1024)));
             s.write(ListEnd(id, 3));
         },
         "objektide nimekiri"},
        {"an object list at its cap", true,
         [&](QTcpSocket& s, qint32 id) {
             // 25 + 25 is exactly 50, so the cap itself is still allowed.
             s.write(Chunk(id, records(25)));
             s.write(Chunk(id, records(25)));
             s.write(ListEnd(id, 50));
         },
         ""},
        {"broadcasts without end while a call waits", false,
         [](QTcpSocket& s, qint32) {
             // No reply follows, so the call can end early only through the cap on queued bytes.
             for (int i = 0; i < 2000; ++i)
                 s.write(StatusFrame(7));
         },
         "teateid"},
        {"a log event beyond its cap", false,
         [&](QTcpSocket& s, qint32 id) {
             s.write(Link::EncodeFrame(LogEventOf(QString(logAtCap + 1, QLatin1Char('x')))));
             s.write(Reply(id, {}));
         },
         "logisündmus"},
        {"a log event at its cap", false,
         [&](QTcpSocket& s, qint32 id) {
             s.write(Link::EncodeFrame(LogEventOf(QString(logAtCap, QLatin1Char('x')))));
             s.write(Reply(id, {}));
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TScriptedPeer scripted;
        scripted.OnRequest = [&](QTcpSocket& s, Link::TFrame& frame) {
            c.Send(s, frame.RequestId);
            s.flush();
        };
        lost.clear();
        delivered.clear();
        link.SetCaps(caps);
        link.SetCallTimeout(5000);
        ASSERT_TRUE(link.ConnectTo(QStringLiteral("127.0.0.1"), scripted.Port()));
        auto call = [&] {
            // The load that returns is the one at the cap, with 50 records. The others throw
            // before the comparison is made.
            if (c.Load)
                EXPECT_EQ(link.LoadObjects().size(), caps.MaxLoadObjects);
            else
                link.ExecuteCommand(QStringLiteral("UploadCancel"), {});
        };
        if (!*c.Reason) {
            call();
            // The reply can arrive with a broadcast still queued, so the queue is run empty before
            // the outcome is judged.
            ASSERT_TRUE(WaitFor([&] { return link.QueuedBroadcasts() == 0; }));
            EXPECT_TRUE(link.Connected());
            EXPECT_TRUE(lost.isEmpty());
            // The accepted load sends no broadcast, and the accepted command sends one log event.
            EXPECT_EQ(delivered.size(), c.Load ? 0 : 1);
            continue;
        }
        EXPECT_THROW(call(), EVeskoraReplyError);
        EXPECT_FALSE(link.Connected());
        // Checked before more events run: the queue has to be emptied when the link is lost, not
        // when the loss is reported.
        EXPECT_EQ(link.QueuedBytes(), 0);
        // Recorded without leaving the test, so the remaining cases still run, and lost.first() is
        // not called on an empty list.
        if (!WaitFor([&] { return !lost.isEmpty(); })) {
            ADD_FAILURE() << "no loss reported";
            continue;
        }
        EXPECT_TRUE(lost.first().contains(QString::fromUtf8(c.Reason))) << lost.first().toStdString();
    }
}
