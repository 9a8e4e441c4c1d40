#include "StatusDelivery.h"

#include "BufferProtocol.h"
#include "Exceptions.h"
#include "LinkProtocol.h"
#include "SysObjectList.h"

#include <array>
#include <optional>

namespace {

// How far ahead the memory of a record's object is asked for: far enough for it to arrive while
// the records before are read, near enough for it to be still in the cache then. Halfway, the
// object (then at hand) asks for what it reaches itself.
constexpr int LookAhead = 16;

// Runs ahead of the reader over its own copy of the body (it shares the bytes), keeping the ids of
// the records it has passed: an object is looked up again when asked for its targets, as the
// records read meanwhile may have taken it away. A fault the scout runs into stops it; the reader
// raises it when it gets there.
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
        std::optional<qint32> next;
        if (m_reader) {
            qint32 id = 0, version = 0;
            try {
                if (m_reader->Next(id, version))
                    next = id;
                else
                    m_reader.reset();
            } catch (const EReadError&) {
                m_reader.reset();
            }
        }
        // Only a hint: the memory is not read here.
        if (next) PrefetchStatusBytes(m_objects.FindById(*next));
        m_ring[m_passed % LookAhead] = next;
        ++m_passed;
        if (m_passed > LookAhead / 2)
            if (const std::optional<qint32> half = m_ring[(m_passed - 1 - LookAhead / 2) % LookAhead])
                if (const TCustomSysObject* object = m_objects.FindById(*half))
                    object->PrefetchStatusTargets();
    }

private:
    const TSysObjectList& m_objects;
    TBufferProtocol m_body;
    std::optional<Link::TStatusBatch::TReader> m_reader;
    std::array<std::optional<qint32>, LookAhead> m_ring{};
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
