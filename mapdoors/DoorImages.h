#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <functional>

class QPainter;
class TFlexPicture;

// --- frame arithmetic of a picture holding the door states side by side ---

// The rectangle the whole picture (pictureWidth wide) is stretched into so that the frame at
// frameRect covers target exactly in width; the height stays target's.
QRect FrameDrawTarget(const QRect& target, int pictureWidth, const QRect& frameRect);
// Frame `frame` of the default strip: `columns` slices of width div columns.
QRect StripFrameRect(const QSize& stripSize, int frame, int columns = 8);

// A new image holding only that frame of the picture at the picture's full size; a null image
// without a picture.
QImage FrameBitmap(const TFlexPicture& picture, const QRect& frameRect);

// Draws frame `frame` of a picture laid out as columns × rows into target, clipped to it; frameRect
// gives a frame's rectangle in the picture. A picture of one frame (or a negative frame index) is
// drawn whole. With excludeTransparent the transparent pixels of a raster picture are kept out of
// the clip, so what lies beneath shows.
void DrawFrame(QPainter& painter, const TFlexPicture& picture, const QRect& target, int columns, int rows,
               int frame, bool excludeTransparent, const std::function<QRect(int)>& frameRect);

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
const TFlexPicture& DefaultDoorPicture();
// Whether the operator's icons replace the embedded ones.
bool DefaultDoorPictureReplaced();
// The operator's icons as the settings keep them; empty while the embedded ones are shown.
QByteArray ReplacedDefaultDoorIcons();
// Loads the file into the default picture, which repaints every door without its own picture. A
// file that is no picture raises EDisplayError and leaves the default as it was.
void LoadDefaultDoorIcons(const QString& fileName);
// The operator's icons as kept in the settings (empty bytes: the embedded strip again). Bytes that
// are no picture raise EDisplayError and leave the default as it was.
void SetDefaultDoorIcons(const QByteArray& bytes);
// The open-picture filter of "Uste ikoonid" (Qt's form): bitmaps first, then PNG and SVG.
QString DoorIconsFileFilter();
