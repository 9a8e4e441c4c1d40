/*
 * Draws one frame of a door picture into a rectangle and keeps the default door icons. DrawFrame
 * stretches the whole picture so that the wanted frame lands on the target; vector pictures go
 * through the pixmap cache unless the painter is rotated or sheared, and the others are painted
 * directly under a clip. The default picture lives in one static, and its Changed signal drives
 * the handler that refreshes the doors, so the functions that replace it make no call of their
 * own.
 */
#include "mapdoors/DoorImages.h"

#include "core/Exceptions.h"
#include "ui/map/FlexPicture.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegion>
#include <cmath>

QRect FrameDrawTarget(const QRect& target, int pictureWidth, const QRect& frameRect) {
    if (frameRect.width() <= 0) return target;
    // For a target at 20 of width 32 and frame 5 of a 128 wide strip (left 80, width 16), x is 2,
    // right is 276 and shift is 160. The picture goes to -140 with width 256, so the frame covers
    // 20 to 52.
    const double x = double(target.width()) / frameRect.width();
    const int right = int(std::lround(pictureWidth * x + target.left()));
    const int shift = int(std::lround(frameRect.left() * x));
    return QRect(target.left() - shift, target.top(), right - target.left(), target.height());
}

QRect StripFrameRect(const QSize& stripSize, int frame, int columns) {
    // Whole division: a strip 130 wide gives slices of 16 and its last 2 pixels belong to no
    // frame. The index is not wrapped or limited here.
    const int w = stripSize.width() / qMax(columns, 1);
    return QRect(frame * w, 0, w, stripSize.height());
}

QImage FrameBitmap(const TFlexPicture& picture, const QRect& frameRect) {
    if (picture.IsEmpty() || frameRect.isEmpty()) return {};
    QImage bitmap(frameRect.size(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    picture.Paint(painter, QRectF(QPointF(-frameRect.left(), -frameRect.top()), picture.Size()));
    return bitmap;
}

void DrawFrame(QPainter& painter, const TFlexPicture& picture, const QRect& target, int columns, int rows,
               int frame, bool excludeTransparent, const std::function<QRect(int)>& frameRect) {
    if (picture.IsEmpty() || target.isEmpty()) return;
    QRect d = target;
    // The callback is asked only when the picture is split into frames; otherwise the whole
    // picture fills the target.
    if ((columns > 1 || rows > 1) && frame >= 0)
        d = FrameDrawTarget(target, int(std::lround(picture.Size().width())), frameRect(frame));
    // A vector picture is rendered once per frame and size: a map of many doors in alarm repaints
    // them all at every beat.
    const QTransform& world = painter.worldTransform();
    if (picture.IsVector() && world.type() <= QTransform::TxScale) {
        // The size in device pixels, so a 40 × 40 target under a scale of 1.5 is rendered at 60 ×
        // 60 and stays sharp.
        const QSize device = world.mapRect(QRectF(target)).size().toSize();
        if (device.isEmpty()) return;
        // The frame enters the key as the picture's offset from the target, not its position, so
        // equal doors in different places share one pixmap. The data hash tells new content at the
        // same address apart.
        const QString key = QStringLiteral("door-frame:%1:%2:%3:%4:%5x%6")
                                .arg(quintptr(&picture))
                                .arg(qHash(picture.Data()))
                                .arg(QString::number(d.left() - target.left()) + QLatin1Char('/') +
                                     QString::number(d.width()))
                                .arg(target.width())
                                .arg(device.width())
                                .arg(device.height());
        QPixmap frameImage;
        if (!QPixmapCache::find(key, &frameImage)) {
            frameImage = QPixmap(device);
            frameImage.fill(Qt::transparent);
            QPainter p(&frameImage);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(double(device.width()) / target.width(), double(device.height()) / target.height());
            // Painted with the target's corner at the origin, because the pixmap holds just the
            // target's area.
            picture.Paint(p, QRectF(d.translated(-target.topLeft())));
            // The painter must let go of the pixmap before it is copied into the cache.
            p.end();
            QPixmapCache::insert(key, frameImage);
        }
        painter.drawPixmap(QRectF(target), frameImage, QRectF(frameImage.rect()));
        return;
    }
    QRegion clip(target);
    if (excludeTransparent && !picture.IsVector() && picture.HasAlpha()) {
        // The mask is made at the size of the whole stretched picture, then moved to where that
        // picture lies.
        const QImage mask = picture.ToImage(d.size()).createAlphaMask();
        clip &= QRegion(QBitmap::fromImage(mask)).translated(d.topLeft());
    }
    painter.save();
    // Intersecting keeps whatever clip the caller had set.
    painter.setClipRegion(clip, Qt::IntersectClip);
    picture.Paint(painter, d);
    painter.restore();
}

namespace {

QByteArray EmbeddedIcons() {
    QFile resource(QStringLiteral(":/DEFAULT_DOOR_ICONS"));
    if (!resource.open(QIODevice::ReadOnly))
        throw EBugCheckError(QStringLiteral("Default door icons missing!"));
    return resource.readAll();
}

struct TDefaultPicture {
    TDefaultPicture() {
        // Loaded before the signal is connected: a handler that came back to Default would
        // re-enter the static while it is still being built.
        Picture.SetData(EmbeddedIcons());
        QObject::connect(&Picture, &TFlexPicture::Changed, &Handler,
                         &TDoorImageHandler::DefaultPictureChanged);
    }
    TFlexPicture Picture;
    bool Replaced = false;
    TDoorImageHandler Handler;
};

TDefaultPicture& Default() {
    static TDefaultPicture picture;
    return picture;
}

} // namespace

const TFlexPicture& DefaultDoorPicture() {
    return Default().Picture;
}
bool DefaultDoorPictureReplaced() {
    return Default().Replaced;
}
QByteArray ReplacedDefaultDoorIcons() {
    // An empty result stands for the embedded strip, which is how SetDefaultDoorIcons reads it
    // back.
    return Default().Replaced ? Default().Picture.Data() : QByteArray();
}

void LoadDefaultDoorIcons(const QString& fileName) {
    TDefaultPicture& d = Default();
    // If this throws, the flag below is not set.
    d.Picture.LoadFromFile(fileName);
    d.Replaced = true;
}

void SetDefaultDoorIcons(const QByteArray& bytes) {
    TDefaultPicture& d = Default();
    if (bytes.isEmpty()) {
        // With the embedded strip already in place, returning here spares the doors a needless
        // refresh.
        if (!d.Replaced) return;
        d.Replaced = false;
        d.Picture.SetData(EmbeddedIcons());
        return;
    }
    d.Picture.SetData(bytes);
    d.Replaced = true;
}

QString DoorIconsFileFilter() {
    return QCoreApplication::translate("TDoorImageHandler", "Bitmapid (*.bmp)") + QStringLiteral(";;") +
           QCoreApplication::translate("TDoorImageHandler", "Pildid (*.png *.svg)");
}
