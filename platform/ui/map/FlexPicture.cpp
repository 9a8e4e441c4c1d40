#include "ui/map/FlexPicture.h"

#include "core/Exceptions.h"
#include "core/MapFile.h"
#include "core/SvgGuard.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPicture>
#include <QSvgRenderer>
#include <algorithm>

namespace {

// Drawing costs what the drawing reaches, not what the page shows: a path that runs hundreds of
// pages beyond its page (a slip of the pen, or a crafted file) holds the rasteriser for seconds
// each time the plan is drawn. The drawing is recorded, not drawn, to see where it reaches; a
// page's worth beyond each edge is allowed.
bool ReachesFarBeyondItsPage(QSvgRenderer& svg) {
    const QRectF box = svg.viewBoxF();
    const QSizeF page = box.isEmpty() ? QSizeF(svg.defaultSize()) : box.size();
    if (page.isEmpty()) return false;
    const double scale = 1000.0 / std::max(page.width(), page.height()); // whole units to compare
    const QRectF target(QPointF(0, 0), page * scale);
    QPicture drawing;
    QPainter p(&drawing);
    svg.render(&p, target);
    p.end();
    const QRectF allowed =
        target.adjusted(-target.width(), -target.height(), target.width(), target.height());
    return !allowed.contains(QRectF(drawing.boundingRect()));
}

// Why a drawing is not drawn, in the operator's words.
QString Refusal(const SvgGuard::TVerdict& v) {
    using SvgGuard::TFault;
    switch (v.Fault) {
    case TFault::TooLarge:
        return QCoreApplication::translate("TFlexPicture",
                                           "SVG-pilt on liiga suur: %1 baiti, lubatud kuni %2")
            .arg(v.Count)
            .arg(v.Limit);
    case TFault::TooManyElements:
        return QCoreApplication::translate("TFlexPicture", "SVG-pildil on liiga palju elemente: üle %1")
            .arg(v.Limit);
    case TFault::TooManyStops:
        return QCoreApplication::translate(
                   "TFlexPicture", "SVG-pildi värviüleminekutel on liiga palju punkte: %1, lubatud kuni %2")
            .arg(v.Count)
            .arg(v.Limit);
    case TFault::OutsideReference:
        return QCoreApplication::translate("TFlexPicture", "SVG-pilt viitab väljaspool ennast: \"%1\"")
            .arg(v.Reference);
    case TFault::Unreadable:
    case TFault::None:
        break;
    }
    return QCoreApplication::translate("TFlexPicture", "SVG-pilti ei saa lugeda");
}

// A drawing is whatever the image readers would read as one: a compressed drawing, or one whose
// head the map file's check does not recognise, is a drawing too and is checked like one.
bool IsDrawing(const QByteArray& bytes) {
    const QString format = PictureFormat(bytes);
    if (format == QLatin1String("svg") || format == QLatin1String("svgz")) return true;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer).startsWith("svg");
}

} // namespace

TFlexPicture::TFlexPicture(QObject* parent) : QObject(parent) {}

TFlexPicture::~TFlexPicture() = default;

void TFlexPicture::SetData(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        if (m_data.isEmpty()) return;
        m_data.clear();
        m_image = {};
        m_svg.reset();
        emit Changed();
        return;
    }
    if (IsDrawing(bytes)) {
        // The renderer gets the text that was checked, not the bytes again.
        const SvgGuard::TVerdict checked = SvgGuard::Check(bytes);
        if (!checked.Ok()) throw EDisplayError(Refusal(checked));
        auto svg = std::make_unique<QSvgRenderer>(checked.Text);
        if (!svg->isValid() || ReachesFarBeyondItsPage(*svg))
            throw EDisplayError(QCoreApplication::translate("TFlexPicture", "SVG-pilti ei saa lugeda"));
        m_svg = std::move(svg);
        m_image = {};
    } else {
        QImage image = QImage::fromData(bytes);
        if (image.isNull())
            throw EDisplayError(QCoreApplication::translate("TFlexPicture", "Pilti ei saa lugeda"));
        m_image = std::move(image);
        m_svg.reset();
    }
    m_data = bytes;
    emit Changed();
}

void TFlexPicture::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDisplayError(QCoreApplication::translate("TFlexPicture", "Faili \"%1\" ei saa avada: %2")
                                .arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        throw EDisplayError(QCoreApplication::translate("TFlexPicture", "Fail \"%1\" on tühi").arg(fileName));
    SetData(bytes);
}

QSizeF TFlexPicture::Size() const {
    if (m_svg) {
        const QRectF box = m_svg->viewBoxF();
        return box.isEmpty() ? QSizeF(m_svg->defaultSize()) : box.size();
    }
    return QSizeF(m_image.size());
}

void TFlexPicture::Paint(QPainter& painter, const QRectF& target) const {
    if (m_svg)
        m_svg->render(&painter, target);
    else if (!m_image.isNull())
        painter.drawImage(target, m_image);
}

QImage TFlexPicture::ToImage(QSize size) const {
    if (IsEmpty()) return {};
    if (size.isEmpty()) size = Size().toSize();
    if (!m_svg && size == m_image.size()) return m_image;
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    Paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return out;
}

bool TFlexPicture::HasAlpha() const {
    return m_svg != nullptr || m_image.hasAlphaChannel();
}
