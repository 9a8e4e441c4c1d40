#include "map/FlexPicture.h"

#include "Exceptions.h"
#include "MapFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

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
    if (PictureFormat(bytes) == QLatin1StringView("svg")) {
        auto svg = std::make_unique<QSvgRenderer>(bytes);
        if (!svg->isValid())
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
