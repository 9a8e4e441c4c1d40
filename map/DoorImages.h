#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <memory>

class QPainter;
class QSvgRenderer;

// A picture as a file holds it (BMP, PNG, JPEG or SVG) and ready to draw. SVG stays vector, so a
// door drawn large from it stays sharp.
class TDoorGraphic {
public:
    TDoorGraphic();
    ~TDoorGraphic();
    TDoorGraphic(const TDoorGraphic& other);
    TDoorGraphic& operator=(const TDoorGraphic& other);

    // False, and the graphic unchanged, when the bytes are no picture Qt can read.
    bool LoadFromData(const QByteArray& bytes);
    // Raises EDisplayError with the loader's reason when the file cannot be read as a picture.
    void LoadFromFile(const QString& fileName);
    void Clear();

    bool IsEmpty() const;
    const QByteArray& Bytes() const { return m_bytes; }
    // Pixels of a raster picture, the SVG's own size for a vector one.
    QSize Size() const;
    // A raster picture with an alpha channel: its transparent pixels can be left out of a clip.
    bool IsTransparentBitmap() const;
    const QImage& Raster() const { return m_raster; }
    // Stretches the whole picture into the rectangle.
    void Draw(QPainter& painter, const QRectF& target) const;

private:
    QByteArray m_bytes;
    QImage m_raster;
    std::shared_ptr<QSvgRenderer> m_svg;
};

// --- frame arithmetic of a picture holding the door states side by side ---

// The rectangle the whole picture (pictureWidth wide) is stretched into so that the frame at
// frameRect covers target exactly in width; the height stays target's.
QRect FrameDrawTarget(const QRect& target, int pictureWidth, const QRect& frameRect);
// Frame `frame` of a strip of `columns` × `rows` equal frames over a picture of that size; the
// rows run top to bottom, frames left to right then down. An index outside the frames gives the
// frame it wraps to.
QRect GridFrameRect(const QSize& pictureSize, int columns, int rows, int frame);
// Frame `frame` of the default strip: `columns` slices of width div columns.
QRect StripFrameRect(const QSize& stripSize, int frame, int columns = 8);

// A new image holding only that frame of the graphic at the graphic's full size; a null image
// without a graphic.
QImage FrameBitmap(const TDoorGraphic& graphic, const QRect& frameRect);

// Draws frame `frame` of a graphic laid out as columns × rows into target, clipped to it. A
// picture of one frame (or a negative frame index) is drawn whole. With excludeTransparent the
// transparent pixels of a raster picture are kept out of the clip, so what lies beneath shows.
void DrawFrame(QPainter& painter, const TDoorGraphic& graphic, const QRect& target, int columns, int rows,
               int frame, bool excludeTransparent);

// --- the library's default door picture ---

// Tells every door without a picture of its own that the default changed.
class TDoorImageHandler : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void DefaultPictureChanged();
};

// The default door icons every door without its own picture draws: the embedded strip
// DEFAULT_DOOR_ICONS, or what the operator loaded in its place.
const TDoorGraphic& DefaultDoorPicture();
// Whether the operator's icons replace the embedded ones.
bool DefaultDoorPictureReplaced();
// Loads the file into the default picture and repaints every door without its own picture. A file
// that is no picture raises EDisplayError and leaves the default as it was.
void LoadDefaultDoorIcons(const QString& fileName);
// The operator's icons as kept in the settings (empty bytes: the embedded strip again). Bytes that
// are no picture leave the default as it was and give false.
bool SetDefaultDoorIcons(const QByteArray& bytes);
TDoorImageHandler& DoorImageHandler();
