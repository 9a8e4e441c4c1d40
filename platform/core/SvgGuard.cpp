#include "SvgGuard.h"

#include "MapFile.h"

#include <QHash>
#include <QXmlStreamReader>
#include <zlib.h>

namespace SvgGuard {

namespace {

// Inflates a gzip stream (members one after another, as gzip writes them) into out, never more
// than one byte beyond the budget: what goes beyond it is not inflated. False for a stream that
// does not inflate or ends early.
bool Inflate(const QByteArray& in, qint64 budget, QByteArray& out) {
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    constexpr qint64 Step = 64 * 1024;
    bool ok = true;
    for (;;) {
        const qint64 room = std::min<qint64>(Step, budget + 1 - out.size());
        if (room <= 0) break;
        const qsizetype at = out.size();
        out.resize(at + room);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        zs.avail_out = uInt(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(at + (room - qint64(zs.avail_out)));
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0) break;
            if (inflateReset(&zs) != Z_OK) {
                ok = false;
                break;
            }
            continue;
        }
        if (rc != Z_OK) {
            // Z_BUF_ERROR with input left and room given is a cut stream.
            ok = false;
            break;
        }
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            ok = false; // ended before its end
            break;
        }
    }
    inflateEnd(&zs);
    return ok;
}

bool IsRaster(const QByteArray& bytes) {
    const QString format = PictureFormat(bytes);
    return format == QLatin1String("png") || format == QLatin1String("jpg") ||
           format == QLatin1String("bmp") || bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

// A reference as an href gives it, untrimmed: the renderer takes an href as it stands, so " x"
// names a file whatever a trimmed reading would make of it.
bool AllowedHref(QStringView value) {
    if (value.isEmpty() || value.startsWith(QLatin1Char('#'))) return true;
    if (!value.startsWith(QLatin1String("data:"))) return false;
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    if (comma < 0) return false;
    const QStringView head = value.left(comma);
    const QByteArray payload = value.mid(comma + 1).toLatin1();
    const QByteArray decoded = head.endsWith(QLatin1String(";base64"))
                                   ? QByteArray::fromBase64(payload)
                                   : QByteArray::fromPercentEncoding(payload);
    // What an inline picture holds is read by its content, whatever it claims to be: another
    // drawing inside would escape this reading.
    return IsRaster(decoded);
}

// The first url(...) in text that points beyond the drawing; empty when none does.
QString OutsideUrl(QStringView text) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QLatin1String("url("), from, Qt::CaseInsensitive);
        if (at < 0) return {};
        const qsizetype close = text.indexOf(QLatin1Char(')'), at);
        QStringView inner = text.mid(at + 4, close < 0 ? -1 : close - at - 4).trimmed();
        if (inner.size() >= 2 && (inner.front() == QLatin1Char('"') || inner.front() == QLatin1Char('\'')) &&
            inner.back() == inner.front())
            inner = inner.mid(1, inner.size() - 2).trimmed();
        if (!inner.startsWith(QLatin1Char('#')))
            return inner.isEmpty() ? QStringLiteral("url()") : inner.toString();
        if (close < 0) return {};
        from = close + 1;
    }
}

QStringView LocalName(QStringView qualified) {
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

bool IsHref(QStringView qualified) {
    return LocalName(qualified) == QLatin1String("href");
}

struct TGradient {
    int OwnStops = 0;
    QString Refers; // id of the gradient it takes its stops from
};

// The stops the renderer keeps for a gradient: its own and those of the chain it refers to.
// A chain that comes back on itself is cut where it does.
qint64 KeptStops(const QList<TGradient>& all, const QHash<QString, qsizetype>& byId, const TGradient& g) {
    qint64 stops = g.OwnStops;
    QString next = g.Refers;
    for (int hops = 0; !next.isEmpty() && hops < 64; ++hops) {
        const auto it = byId.constFind(next);
        if (it == byId.cend()) break;
        stops += all[*it].OwnStops;
        next = all[*it].Refers;
    }
    return stops;
}

TVerdict Fault(TFault fault, qint64 count = 0, qint64 limit = 0, const QString& reference = {}) {
    TVerdict v;
    v.Fault = fault;
    v.Count = count;
    v.Limit = limit;
    v.Reference = reference;
    return v;
}

} // namespace

bool IsCompressed(const QByteArray& bytes) {
    return bytes.startsWith("\x1f\x8b");
}

TVerdict Check(const QByteArray& bytes, const TBudget& budget) {
    QByteArray text;
    if (IsCompressed(bytes)) {
        if (!Inflate(bytes, budget.MaxBytes, text)) return Fault(TFault::Unreadable);
    } else {
        text = bytes;
    }
    if (text.size() > budget.MaxBytes) return Fault(TFault::TooLarge, text.size(), budget.MaxBytes);

    QXmlStreamReader xml(text);
    // As the renderer reads it: by the names as written, prefixes and all.
    xml.setNamespaceProcessing(false);
    qint64 elements = 0;
    qint64 strayStops = 0;
    // Every gradient, a second one of the same id too: its stops cost the renderer as much.
    QList<TGradient> gradients;
    QHash<QString, qsizetype> gradientById;
    qsizetype open = -1;   // the gradient whose stops come now
    int gradientDepth = 0; // elements open inside it, itself included
    int styleDepth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            for (const QXmlStreamEntityDeclaration& e : xml.entityDeclarations())
                if (!e.systemId().isEmpty() || !e.publicId().isEmpty())
                    return Fault(TFault::OutsideReference, 0, 0, e.systemId().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (xml.processingInstructionTarget() == QLatin1String("xml-stylesheet"))
                return Fault(TFault::OutsideReference, 0, 0, xml.processingInstructionData().toString());
            break;
        case QXmlStreamReader::StartElement: {
            if (++elements > budget.MaxElements)
                return Fault(TFault::TooManyElements, elements, budget.MaxElements);
            const QStringView name = LocalName(xml.qualifiedName());
            QString href;
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                const QStringView value = a.value();
                if (IsHref(a.qualifiedName())) {
                    // A picture's "#x" is no element of the drawing: the renderer opens a file of
                    // that name.
                    if (!AllowedHref(value) ||
                        (name == QLatin1String("image") && value.startsWith(QLatin1Char('#'))))
                        return Fault(TFault::OutsideReference, 0, 0, value.left(200).toString());
                    if (value.startsWith(QLatin1Char('#'))) href = value.mid(1).toString();
                }
                const QString outside = OutsideUrl(value);
                if (!outside.isEmpty()) return Fault(TFault::OutsideReference, 0, 0, outside.left(200));
            }
            if (gradientDepth > 0) ++gradientDepth;
            if (styleDepth > 0) ++styleDepth;
            if (name == QLatin1String("style")) styleDepth = std::max(styleDepth, 1);
            if (name == QLatin1String("linearGradient") || name == QLatin1String("radialGradient")) {
                const QString id = xml.attributes().value(QLatin1String("id")).toString();
                gradients.append({0, href});
                open = gradients.size() - 1;
                if (!id.isEmpty()) gradientById.insert(id, open);
                gradientDepth = 1;
            } else if (name == QLatin1String("stop")) {
                if (open >= 0)
                    ++gradients[open].OwnStops;
                else if (++strayStops > budget.MaxGradientStops)
                    return Fault(TFault::TooManyStops, strayStops, budget.MaxGradientStops);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (gradientDepth > 0 && --gradientDepth == 0) open = -1;
            if (styleDepth > 0) --styleDepth;
            break;
        case QXmlStreamReader::Characters:
            if (styleDepth > 0) {
                const QStringView css = xml.text();
                if (css.contains(QLatin1String("@import"), Qt::CaseInsensitive))
                    return Fault(TFault::OutsideReference, 0, 0, QStringLiteral("@import"));
                const QString outside = OutsideUrl(css);
                if (!outside.isEmpty()) return Fault(TFault::OutsideReference, 0, 0, outside.left(200));
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) return Fault(TFault::Unreadable);
    qint64 stops = strayStops;
    for (const TGradient& g : std::as_const(gradients)) {
        stops += KeptStops(gradients, gradientById, g);
        if (stops > budget.MaxGradientStops)
            return Fault(TFault::TooManyStops, stops, budget.MaxGradientStops);
    }
    TVerdict ok;
    ok.Text = std::move(text);
    return ok;
}

} // namespace SvgGuard
