#pragma once

#include "ui/UiExport.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <memory>

class QPainter;
class QSvgRenderer;

// A picture of the map kit as its file holds it (PNG, JPEG, BMP, SVG or compressed SVG), drawn at
// any size: a raster picture through QImage, an SVG through QSvgRenderer so it stays sharp at every
// zoom, once it has passed the drawing's budget (core/SvgGuard.h). The bytes are what the map file
// stores.
class VESKORA_UI_EXPORT TFlexPicture : public QObject {
    Q_OBJECT
public:
    explicit TFlexPicture(QObject* parent = nullptr);
    ~TFlexPicture() override;

    bool IsEmpty() const { return m_data.isEmpty(); }
    bool IsVector() const { return m_svg != nullptr; }
    const QByteArray& Data() const { return m_data; }
    // Empty bytes clear the picture. Bytes that are no picture raise EDisplayError and leave the
    // picture as it was. Changed() follows every change.
    void SetData(const QByteArray& bytes);
    void Clear() { SetData({}); }
    // Reads a picture file; a file that cannot be read raises EDisplayError.
    void LoadFromFile(const QString& fileName);
    void Assign(const TFlexPicture& other) { SetData(other.Data()); }

    // Natural size in pixels (an SVG's view box); empty without a picture.
    QSizeF Size() const;
    // Draws the whole picture stretched into target.
    void Paint(QPainter& painter, const QRectF& target) const;
    // The picture rendered at this pixel size (its own size when size is empty).
    QImage ToImage(QSize size = {}) const;
    bool HasAlpha() const;

signals:
    void Changed();

private:
    QByteArray m_data;
    QImage m_image;
    std::unique_ptr<QSvgRenderer> m_svg;
};
