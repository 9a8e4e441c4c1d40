// Requests as a host sends them, read by a real session of the service on the demo site: logged in
// with the account class the first byte picks, or not at all. Everything the session writes back
// must read on the host's side.
//
// After the first byte: records of Byte kind, Word length (little-endian) and that many bytes of
// fields, each sent as one frame; with the first byte's top bit set, the rest goes to the session
// as raw bytes, in chunks of the size the second byte gives.
#include "FuzzSupport.h"
#include "ServiceSite.h"
#include "model/ServiceInfo.h"
#include "service/ClientSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>

namespace {

using namespace Link;

// A request's id and kind, in the order they were sent.
using TSent = QList<std::pair<qint32, Kind>>;

// The host's reading of one frame from the service; a frame that does not read is a finding. The
// service answers the requests in the order they came, each with its id.
void ReadAsHost(TFrame& frame, const TSent& sent, qsizetype& replies) {
    TBufferProtocol& in = frame.Body;
    switch (frame.FrameKind) {
    case Kind::Reply: {
        const TReply reply = TReply::Read(in);
        if (replies >= sent.size() || sent.at(replies).first != frame.RequestId) {
            // A frame that does not read is answered with EReadError, then the link closes.
            if (reply.Ok || reply.ErrorClass != QLatin1String("EReadError")) std::abort();
            return;
        }
        const Kind request = sent.at(replies++).second;
        if (!reply.Ok) return;
        TBufferProtocol result(reply.Result);
        switch (request) {
        case Kind::Login:
            TLoginReply::Read(result);
            break;
        case Kind::LoadObjects:
            TObjectListEnd::Read(result);
            break;
        case Kind::LoadTable:
            TTableReply::Read(result);
            break;
        case Kind::ApplyTable:
            TApplyTableReply::Read(result);
            break;
        default:
            break;
        }
        return;
    }
    case TObjectList::FrameKind:
        // The chunks of an object list come before its reply, with the request's id.
        if (replies >= sent.size() || sent.at(replies).first != frame.RequestId) std::abort();
        TObjectList::Read(in);
        return;
    case Kind::ObjectChanged:
        TObjectChanged::Read(in);
        return;
    case Kind::Status:
        TStatusBatch::Read(in);
        return;
    case Kind::EventsDone:
        return;
    case Kind::ServiceStatus:
        TServiceStatus::Read(in);
        return;
    case Kind::ServiceInfo:
        TServiceInfo::Decode(TServiceInfoMessage::Read(in).Record);
        return;
    case Kind::LogEvent:
        TLogEvent::Read(in);
        return;
    default:
        std::abort(); // the service sent a kind the host does not know
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzApplication(argc, argv);
    TFuzzSite::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TLinkServer& server = TFuzzSite::Instance().Server();
    auto* socket = new TMemorySocket;
    QPointer<TClientSession> session = new TClientSession(socket, server);
    TSent sent;
    qint32 nextId = 0;
    const auto send = [&](Kind kind, const QByteArray& fields) {
        sent.append({++nextId, kind});
        if (session) socket->Deliver(EncodeFrame(kind, nextId, fields));
    };

    const int accountClass = data[0] % 5;
    if (accountClass > 0) {
        send(Kind::Login, Fields(TLoginRequest{FuzzAccount(accountClass), FuzzPassword}));
        // Passwords are checked on worker threads: the requests after the login are read once it is
        // answered, so wait for the answer (a bounded wait; the fuzz accounts hash in one round).
        const QDeadlineTimer deadline(2000);
        while (session && socket->Written.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    if (data[0] & 0x80) {
        const size_t chunk = size > 1 ? size_t(data[1]) + 1 : 1;
        // The requests among the raw bytes, as far as they frame, for matching the replies.
        TFrameReader requests;
        bool framed = true;
        for (size_t at = 2; at < size && session; at += chunk) {
            const QByteArray bytes = Bytes(data + at, std::min(chunk, size - at));
            requests.Append(bytes);
            try {
                while (std::optional<TFrame> frame = framed ? requests.Next() : std::nullopt)
                    sent.append({frame->RequestId, frame->FrameKind});
            } catch (const EReadError&) {
                framed = false;
            }
            socket->Deliver(bytes);
        }
    } else {
        for (size_t at = 1; at + 3 <= size && session;) {
            const Kind kind = Kind(data[at]);
            const size_t length = std::min(size_t(data[at + 1] | (data[at + 2] << 8)), size - at - 3);
            send(kind, Bytes(data + at + 3, length));
            at += 3 + length;
        }
    }
    // The status and the broadcasts a request leaves go out on the next turn of the event loop.
    QCoreApplication::sendPostedEvents();
    const QByteArray written = socket->Written;
    delete session.data();

    TFrameReader host;
    host.Append(written);
    qsizetype replies = 0;
    try {
        while (std::optional<TFrame> frame = host.Next())
            ReadAsHost(*frame, sent, replies);
    } catch (const Exception&) {
        std::abort(); // the service wrote what its own host cannot read
    }
    if (host.Buffered() != 0) std::abort();
    return 0;
}
