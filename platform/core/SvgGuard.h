#pragma once

#include "CoreExport.h"

#include <QByteArray>
#include <QString>

// A drawing in SVG (or gzip-compressed SVG) as it comes from a map or a door picture, read once
// as XML before anything renders it. The renderer loads what the drawing's references name, the
// workstation's own files among them (a device or a pipe holds it for good), and its cost grows
// with the drawing's elements and, squared, with a gradient's stops; it has no way to refuse any
// of it. So a drawing reaches it only within a budget and with no reference beyond itself.
namespace SvgGuard {

struct TBudget {
    // The drawing's text, a compressed one once inflated. Demo plans take a few KB; a detailed
    // plan of a floor a few MB.
    qint64 MaxBytes = 16 * 1024 * 1024;
    // Every element counts; 100,000 take the renderer about 0.2 s to read and 40 ms to draw.
    int MaxElements = 100000;
    // A gradient's stops as the renderer keeps them, those it takes over from the gradient it
    // refers to included; 10,000 take it about 50 ms.
    int MaxGradientStops = 10000;
};

enum class TFault {
    None,
    Unreadable,       // neither XML nor inflatable
    TooLarge,         // beyond MaxBytes (Count: the bytes read, Limit)
    TooManyElements,  // Count: the elements at the refusal, Limit
    TooManyStops,     // Count: the stops at the refusal, Limit
    OutsideReference, // Reference: what it names, beyond the drawing itself
};

struct TVerdict {
    TFault Fault = TFault::None;
    // The drawing's text as the renderer is to get it: what was checked, a compressed drawing
    // inflated. Empty unless Fault is None.
    QByteArray Text;
    qint64 Count = 0;
    qint64 Limit = 0;
    QString Reference;
    bool Ok() const { return Fault == TFault::None; }
};

// Whether bytes begin as gzip does (an .svgz).
VESKORA_CORE_EXPORT bool IsCompressed(const QByteArray& bytes);

// Reads the drawing against the budget. References allowed: within the drawing ("#id", also in
// url(...)) and inline data ("data:") that holds a raster picture (PNG, JPEG, BMP or GIF); none at
// all to a file, a server or another drawing.
VESKORA_CORE_EXPORT TVerdict Check(const QByteArray& bytes, const TBudget& budget = {});

} // namespace SvgGuard
