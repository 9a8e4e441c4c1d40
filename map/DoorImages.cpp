/*
 * Decodes picture bytes into a raster image or an SVG renderer, draws one frame out of a picture
 * that holds several, and keeps the default door picture. A graphic holds one form at a time, and
 * Draw, Size and IsEmpty choose by which one is set. DrawFrame takes a frame's rectangle from
 * GridFrameRect, has FrameDrawTarget stretch the whole picture around it and clips the rest away.
 * The default picture, its replaced flag and its handler share one static, and a change of the
 * picture ends with a call to the handler.
 */
#include "map/DoorImages.h"

#include "Exceptions.h"

#include <QBitmap>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegion>
#include <QSvgRenderer>
#include <cmath>

namespace {

// Only the first 512 bytes are looked at. The search for "<svg" anywhere in them catches files
// with a doctype or other text in front, and any XML passes here, so LoadFromData still asks the
// renderer whether it is valid.
bool LooksLikeSvg(const QByteArray& bytes) {
    const QByteArray head = bytes.left(512).trimmed();
    return head.startsWith("<?xml") || head.startsWith("<svg") || head.startsWith("<!--") ||
           head.contains("<svg");
}

} // namespace

TDoorGraphic::TDoorGraphic() = default;
TDoorGraphic::~TDoorGraphic() = default;
// Copies share one QSvgRenderer; that holds because LoadFromData makes a new renderer instead of
// reloading the shared one.
TDoorGraphic::TDoorGraphic(const TDoorGraphic& other) = default;
TDoorGraphic& TDoorGraphic::operator=(const TDoorGraphic& other) = default;

bool TDoorGraphic::LoadFromData(const QByteArray& bytes) {
    if (bytes.isEmpty()) return false;
    if (LooksLikeSvg(bytes)) {
        // Both branches decode into a local first and touch the members only after success, so a
        // failed load keeps the old picture. Setting one form clears the other, because Draw and
        // Size prefer the SVG.
        auto svg = std::make_shared<QSvgRenderer>(bytes);
        if (!svg->isValid() || svg->defaultSize().isEmpty()) return false;
        m_bytes = bytes;
        m_raster = QImage();
        m_svg = std::move(svg);
        return true;
    }
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull()) return false;
    m_bytes = bytes;
    m_raster = std::move(image);
    m_svg.reset();
    return true;
}

void TDoorGraphic::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDisplayError(QCoreApplication::translate("TDoorGraphic", "Faili %1 ei saa avada: %2")
                                .arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (LoadFromData(bytes)) return;
    // LoadFromData tells only true or false, so the bytes go through a QImageReader for an error
    // text.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QString reason = LooksLikeSvg(bytes) || reader.read().isNull() ? reader.errorString() : QString();
    throw EDisplayError(
        QCoreApplication::translate("TDoorGraphic", "Fail %1 ei ole loetav pilt: %2").arg(fileName, reason));
}

void TDoorGraphic::Clear() {
    m_bytes.clear();
    m_raster = QImage();
    m_svg.reset();
}

bool TDoorGraphic::IsEmpty() const { return m_raster.isNull() && !m_svg; }

QSize TDoorGraphic::Size() const {
    if (m_svg) return m_svg->defaultSize();
    return m_raster.size();
}

bool TDoorGraphic::IsTransparentBitmap() const { return !m_raster.isNull() && m_raster.hasAlphaChannel(); }

void TDoorGraphic::Draw(QPainter& painter, const QRectF& target) const {
    if (m_svg) {
        m_svg->render(&painter, target);
    } else if (!m_raster.isNull()) {
        painter.drawImage(target, m_raster);
    }
}

QRect FrameDrawTarget(const QRect& target, int pictureWidth, const QRect& frameRect) {
    if (frameRect.width() <= 0) return target;
    // With target left 10 and width 50, a picture 800 wide and a frame at 300 of width 100, x is
    // 0.5, right is 410 and shift is 150. The result starts at -140 and is 400 wide, which puts
    // the frame at 10 to 60.
    const double x = double(target.width()) / frameRect.width();
    const int right = int(std::lround(pictureWidth * x + target.left()));
    const int shift = int(std::lround(frameRect.left() * x));
    return QRect(target.left() - shift, target.top(), right - target.left(), target.height());
}

QRect GridFrameRect(const QSize& pictureSize, int columns, int rows, int frame) {
    columns = qMax(columns, 1);
    rows = qMax(rows, 1);
    const int w = pictureSize.width() / columns;
    const int h = pictureSize.height() / rows;
    // In a 400 × 100 picture of 4 × 2 frames, frame 6 is column 2, row 1, at (200, 50); frame 9
    // wraps to 1 and a negative one gives 0.
    const int index = frame < 0 ? 0 : frame % (columns * rows);
    return QRect((index % columns) * w, (index / columns) * h, w, h);
}

QRect StripFrameRect(const QSize& stripSize, int frame, int columns) {
    const int w = stripSize.width() / qMax(columns, 1);
    return QRect(frame * w, 0, w, stripSize.height());
}

QImage FrameBitmap(const TDoorGraphic& graphic, const QRect& frameRect) {
    if (graphic.IsEmpty() || frameRect.isEmpty()) return {};
    QImage bitmap(frameRect.size(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    // The negative offset moves the frame's corner to the image's origin; the other frames fall
    // outside the image.
    graphic.Draw(painter, QRectF(QPointF(-frameRect.left(), -frameRect.top()), QSizeF(graphic.Size())));
    return bitmap;
}

void DrawFrame(QPainter& painter, const TDoorGraphic& graphic, const QRect& target, int columns, int rows,
               int frame, bool excludeTransparent) {
    if (graphic.IsEmpty() || target.isEmpty()) return;
    QRect d = target;
    if ((columns > 1 || rows > 1) && frame >= 0)
        d = FrameDrawTarget(target, graphic.Size().width(), GridFrameRect(graphic.Size(), columns, rows, frame));
    QRegion clip(target);
    if (excludeTransparent && graphic.IsTransparentBitmap()) {
        // The mask covers the whole stretched picture, not one frame, so it is scaled to d and
        // moved to d's corner before it meets the target.
        const QImage mask = graphic.Raster().createAlphaMask().scaled(d.size());
        clip &= QRegion(QBitmap::fromImage(mask)).translated(d.topLeft());
    }
    painter.save();
    painter.setClipRegion(clip, Qt::IntersectClip);
    graphic.Draw(painter, d);
    painter.restore();
}

namespace {

struct TDefaultPicture {
    // If the resource cannot be read this throws, the static in Default stays unbuilt, and the
    // next call tries again.
    TDefaultPicture() { LoadEmbedded(); }
    void LoadEmbedded() {
        QFile resource(QStringLiteral(":/DEFAULT_DOOR_ICONS"));
        if (!resource.open(QIODevice::ReadOnly) || !Picture.LoadFromData(resource.readAll()))
            throw EBugCheckError(QStringLiteral("Default door icons resource missing!"));
        Replaced = false;
    }
    TDoorGraphic Picture;
    bool Replaced = false;
    TDoorImageHandler Handler;
};

TDefaultPicture& Default() {
    static TDefaultPicture picture;
    return picture;
}

} // namespace

const TDoorGraphic& DefaultDoorPicture() { return Default().Picture; }
bool DefaultDoorPictureReplaced() { return Default().Replaced; }
TDoorImageHandler& DoorImageHandler() { return Default().Handler; }

void LoadDefaultDoorIcons(const QString& fileName) {
    // Loading into a local lets an exception leave the default and its flag as they were.
    TDoorGraphic loaded;
    loaded.LoadFromFile(fileName);
    TDefaultPicture& d = Default();
    d.Picture = loaded;
    d.Replaced = true;
    d.Handler.DefaultPictureChanged();
}

bool SetDefaultDoorIcons(const QByteArray& bytes) {
    TDefaultPicture& d = Default();
    if (bytes.isEmpty()) {
        // The embedded strip is already in use, so nothing is reloaded and the handler is not
        // called.
        if (!d.Replaced) return true;
        d.LoadEmbedded();
    } else {
        TDoorGraphic loaded;
        if (!loaded.LoadFromData(bytes)) return false;
        d.Picture = loaded;
        d.Replaced = true;
    }
    d.Handler.DefaultPictureChanged();
    return true;
}

void TDoorImageHandler::DefaultPictureChanged() {}
