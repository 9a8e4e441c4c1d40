#include "StatusDelivery.h"

#include "BufferProtocol.h"
#include "Exceptions.h"
#include "LinkProtocol.h"
#include "SysObjectList.h"

#include <array>

namespace {

// How far ahead the memory of a record's object is asked for: far enough for it to arrive while
// the records before are read, near enough for it to be still in the cache then. Halfway, the
// object (then at hand) asks for what it reaches itself.
constexpr int LookAhead = 16;

// Runs ahead of the reader over its own copy of the body (it shares the bytes), keeping the objects
// of the records it has passed. A fault it runs into stops it; the reader raises it when it gets
// there.
class TScout {
public:
    TScout(const TSysObjectList& objects, const TBufferProtocol& body) : m_objects(objects), m_body(body) {
        try {
            m_reader.emplace(m_body);
        } catch (const EReadError&) {
            return;
        }
        for (int i = 0; i < LookAhead; ++i)
            Step();
    }
    // Passes one more record; the record LookAhead / 2 behind it asks for its targets.
    void Step() {
        const TCustomSysObject* next = nullptr;
        if (m_reader) {
            qint32 id = 0, version = 0;
            try {
                if (m_reader->Next(id, version))
                    next = m_objects.FindById(id);
                else
                    m_reader.reset();
            } catch (const EReadError&) {
                m_reader.reset();
            }
        }
        PrefetchStatusBytes(next);
        m_ring[m_passed % LookAhead] = next;
        ++m_passed;
        if (m_passed > LookAhead / 2)
            if (const TCustomSysObject* half = m_ring[(m_passed - 1 - LookAhead / 2) % LookAhead])
                half->PrefetchStatusTargets();
    }

private:
    const TSysObjectList& m_objects;
    TBufferProtocol m_body;
    std::optional<Link::TStatusBatch::TReader> m_reader;
    std::array<const TCustomSysObject*, LookAhead> m_ring{};
    unsigned m_passed = 0;
};

} // namespace

void DeliverStatusBatch(TSysObjectList& objects, TBufferProtocol& body) {
    TScout scout(objects, body);
    Link::TStatusBatch::TReader batch(body);
    qint32 id = 0, version = 0;
    while (batch.Next(id, version)) {
        scout.Step();
        if (TCustomSysObject* object = objects.FindById(id)) object->ReadStatus(batch.Status(), version);
    }
}
