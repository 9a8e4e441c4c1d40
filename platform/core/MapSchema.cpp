/*
 * Checks a map document against a list of control classes and reports the first thing wrong as
 * text, an empty string meaning no fault. DocumentFault drives the work: the background goes to
 * PictureFault, then each control's stored properties go to ValueFault, which sends picture values
 * to PictureFault as well. PictureFault splits by format into the XML path for drawings and a
 * trial decode for raster images. Nothing here keeps state between calls, and the inner faults are
 * phrases that the callers prefix with where they were found.
 */
#include "MapSchema.h"

#include "SvgGuard.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>

namespace MapSchema {

namespace {

// Only these four integer types count. A double, a boolean or a numeric string is refused although
// QVariant could convert it, so the stored type itself is part of the check.
bool IsInteger(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
           t == QMetaType::ULongLong;
}

// Walks the whole document, as a fault can sit after a good root. The size is tested first so that
// an oversized text is never parsed.
QString SvgFault(const QByteArray& picture) {
    if (picture.size() > MaxSvgBytes)
        return QStringLiteral("an SVG picture of %1 bytes, at most %2 are taken")
            .arg(picture.size())
            .arg(MaxSvgBytes);
    QXmlStreamReader xml(picture);
    bool root = false;
    // The reader is also at its end after an error, so malformed XML stops this loop and is told
    // apart from a normal end by hasError below.
    while (!xml.atEnd()) {
        xml.readNext();
        // Only the first start element is the root; nested elements pass here untested. A wrong
        // root returns at once, before any later XML error is found.
        if (xml.isStartElement() && !root) {
            if (xml.name() != QLatin1StringView("svg"))
                return QStringLiteral("an SVG picture whose root is <%1>").arg(xml.name().toString());
            root = true;
        }
    }
    if (xml.hasError())
        return QStringLiteral("an SVG picture that is no well-formed XML (line %1: %2)")
            .arg(xml.lineNumber())
            .arg(xml.errorString());
    if (!root) return QStringLiteral("an SVG picture without an <svg> element");
    return {};
}

// A drawing within the same budget and references as the workstation draws it (SvgGuard), a
// compressed one once inflated, whose text then reads as an SVG document.
QString DrawingFault(const QByteArray& picture) {
    const SvgGuard::TVerdict verdict = SvgGuard::Check(picture);
    switch (verdict.Fault) {
    case SvgGuard::TFault::None:
        // The verdict's text is checked rather than the argument, because a compressed picture is
        // XML only once inflated.
        return SvgFault(verdict.Text);
    case SvgGuard::TFault::Unreadable:
        // Plain text that does not read is named by the XML reader, with its line.
        if (!SvgGuard::IsCompressed(picture)) return SvgFault(picture);
        return QStringLiteral("a compressed drawing that does not inflate");
    case SvgGuard::TFault::TooLarge:
        return QStringLiteral("a drawing of %1 bytes or more, at most %2 are taken")
            .arg(verdict.Count)
            .arg(verdict.Limit);
    case SvgGuard::TFault::TooManyElements:
        return QStringLiteral("a drawing of more than %1 elements").arg(verdict.Limit);
    case SvgGuard::TFault::TooManyStops:
        return QStringLiteral("a drawing of more than %1 gradient stops").arg(verdict.Limit);
    case SvgGuard::TFault::OutsideReference:
        return QStringLiteral("a drawing that refers to \"%1\" beyond itself").arg(verdict.Reference);
    }
    // Reached only by a fault value without a case above, so an added one is still refused, with a
    // general text.
    return QStringLiteral("a drawing that does not read");
}

// Tests from cheap to costly: the format, then the size in the header, then a full decode. The
// order keeps a huge picture from being decoded just to learn that it is too large.
QString RasterFault(const QByteArray& picture) {
    QByteArray bytes = picture;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The workstation decodes within Qt's limit; the check holds to it or to its own, the lower.
    const int limitMb = std::min(QImageReader::allocationLimit(), int(MaxPictureAllocation / (1024 * 1024)));
    reader.setAllocationLimit(limitMb);
    const QByteArray format = reader.format();
    if (format.isEmpty()) return QStringLiteral("a picture of no known format");
    // An SVG the kit does not take for one goes to the image plug-ins, which render it with no
    // budget at all: compressed or hidden SVG is refused.
    if (format.startsWith("svg")) return QStringLiteral("a compressed or unrecognised SVG picture");
    const QSize size = reader.size();
    // Four bytes are counted per pixel, in 64 bits so the product does not overflow an int. With a
    // limit of 256 MB, 8192 x 8192 gives exactly 268435456 bytes and passes, while 8193 x 8192 is
    // refused. A format that gives no size in its header goes on to the decode, which has the same
    // limit set.
    if (size.isValid() && (qint64(size.width()) * size.height() * 4 > qint64(limitMb) * 1024 * 1024))
        return QStringLiteral("a picture of %1 x %2 pixels").arg(size.width()).arg(size.height());
    // The header alone does not tell a truncated or damaged body: the pixels are decoded, within
    // the allocation limit.
    const QImage image = reader.read();
    if (image.isNull())
        return QStringLiteral("a %1 picture that does not decode: %2")
            .arg(QString::fromLatin1(format), reader.errorString());
    return {};
}

} // namespace

QString KindName(TPropKind kind) {
    switch (kind) {
    case TPropKind::Int:
        return QStringLiteral("integer");
    case TPropKind::Bool:
        return QStringLiteral("boolean");
    case TPropKind::String:
        return QStringLiteral("text");
    case TPropKind::State:
        return QStringLiteral("state");
    case TPropKind::Link:
        return QStringLiteral("link");
    case TPropKind::Picture:
        return QStringLiteral("picture");
    }
    return QStringLiteral("unknown");
}

// Names are compared with case, and the first match wins. The pointer leads into Props, so it
// holds only while the class and its list stay unchanged.
const TPropSpec* TClassSpec::Find(const QString& name) const {
    for (const TPropSpec& p : Props)
        if (p.Name == name) return &p;
    return nullptr;
}

const QList<TPropSpec>& KitProps() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<TPropSpec> props = {
        {QStringLiteral("Name"), TPropKind::String},  {QStringLiteral("Left"), TPropKind::Int},
        {QStringLiteral("Top"), TPropKind::Int},      {QStringLiteral("Width"), TPropKind::Int},
        {QStringLiteral("Height"), TPropKind::Int},   {QStringLiteral("Transparency"), TPropKind::Int},
        {QStringLiteral("Layer"), TPropKind::String}, {QStringLiteral("Reference"), TPropKind::String},
        {QStringLiteral("Hint"), TPropKind::String},  {QStringLiteral("ShowHint"), TPropKind::Bool},
        {QStringLiteral("Visible"), TPropKind::Bool},
    };
    return props;
}

// The kit's properties come first, so if an own property repeats a kit name, Find gives the kit's
// one.
TClassSpec KitClass(const QString& className, const QList<TPropSpec>& own, const QString& defaultLayer) {
    TClassSpec spec{className, KitProps(), defaultLayer};
    spec.Props.append(own);
    return spec;
}

QString PictureFault(const QByteArray& picture) {
    if (picture.isEmpty()) return {};
    // This limit is on the bytes as stored; a compressed drawing meets a second limit on its text
    // once inflated.
    if (picture.size() > MapFile::MaxPictureBytes)
        return QStringLiteral("a picture of %1 bytes").arg(picture.size());
    const QString format = PictureFormat(picture);
    if (format == QLatin1StringView("svg") || format == QLatin1StringView("svgz"))
        return DrawingFault(picture);
    return RasterFault(picture);
}

namespace {

QString ValueFault(const TPropSpec& spec, const QVariant& value) {
    const auto wrong = [&] {
        return QStringLiteral("property \"%1\" is a %2, not a value of type %3")
            .arg(spec.Name, KindName(spec.Kind),
                 QString::fromLatin1(value.typeName() ? value.typeName() : "none"));
    };
    // Tests the type before the value, so a wrong type is named as such and not as out of range.
    // Both bounds are themselves allowed.
    const auto range = [&](qint64 low, qint64 high) -> QString {
        if (!IsInteger(value)) return wrong();
        const qint64 v = value.toLongLong();
        // An unsigned value above the signed range would turn negative in toLongLong:
        // 18446744073709551615 becomes -1, which a link would take for none. It is therefore
        // compared unsigned first; the cast of high is sound because no caller passes a negative
        // one.
        if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > quint64(high))
            return QStringLiteral("property \"%1\" of %2 out of range").arg(spec.Name, value.toString());
        if (v < low || v > high)
            return QStringLiteral("property \"%1\" of %2 out of range").arg(spec.Name).arg(v);
        return {};
    };
    switch (spec.Kind) {
    case TPropKind::Int:
        return range(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    case TPropKind::Bool:
        return value.typeId() == QMetaType::Bool ? QString() : wrong();
    case TPropKind::String:
        return value.typeId() == QMetaType::QString ? QString() : wrong();
    // With a StateCount of 4 the indexes 0 to 3 are taken.
    case TPropKind::State:
        // A state of no items takes any index, as the kit's state property does.
        return range(0, spec.StateCount > 0 ? spec.StateCount - 1 : std::numeric_limits<qint32>::max());
    case TPropKind::Link:
        return range(-1, std::numeric_limits<qint32>::max());
    case TPropKind::Picture: {
        if (value.typeId() != QMetaType::QByteArray) return wrong();
        const QString fault = PictureFault(value.toByteArray());
        return fault.isEmpty() ? fault : QStringLiteral("property \"%1\": %2").arg(spec.Name, fault);
    }
    }
    return wrong();
}

} // namespace

// Stops at the first fault, in document order: background, then control by control, with the class
// before the properties and the layer last.
QString DocumentFault(const TMapDocument& doc, const TSchema& schema) {
    if (const QString fault = PictureFault(doc.Background); !fault.isEmpty())
        return QStringLiteral("the background is %1").arg(fault);
    QSet<QString> layers;
    for (const TMapLayer& l : doc.Layers)
        layers.insert(l.Name);
    const QString layerName = QStringLiteral("Layer");
    const QString nameName = QStringLiteral("Name");
    for (qsizetype i = 0; i < doc.Controls.size(); ++i) {
        const TMapControl& c = doc.Controls.at(i);
        const QVariant* named = c.Find(nameName);
        // A control is named by its Name property when that is a non-empty text, else by its place
        // counted from 1. The type is tested here because this runs before the properties are
        // checked.
        const QString which = named && named->typeId() == QMetaType::QString && !named->toString().isEmpty()
                                  ? QStringLiteral("control \"%1\"").arg(named->toString())
                                  : QStringLiteral("control %1").arg(i + 1);
        const auto spec = std::find_if(schema.begin(), schema.end(),
                                       [&](const TClassSpec& s) { return s.ClassName == c.ClassName; });
        if (spec == schema.end())
            return QStringLiteral("%1 is of an unknown class \"%2\"").arg(which, c.ClassName);
        // The class default stands until a stored Layer replaces it, even with an empty text. The
        // value is read only after ValueFault has passed it.
        QString layer = spec->DefaultLayer;
        for (const TMapProperty& p : c.Props) {
            // A property a later version stores is passed over, as the kit passes it over.
            const TPropSpec* prop = spec->Find(p.Name);
            if (!prop) continue;
            if (const QString fault = ValueFault(*prop, p.Value); !fault.isEmpty())
                return QStringLiteral("%1: %2").arg(which, fault);
            if (p.Name == layerName) layer = p.Value.toString();
        }
        // An empty layer name means no layer was given and is not looked up; only a named one must
        // exist in the map.
        if (!layer.isEmpty() && !layers.contains(layer))
            return QStringLiteral("%1 is on a layer the map does not have: \"%2\"").arg(which, layer);
    }
    return {};
}

} // namespace MapSchema
