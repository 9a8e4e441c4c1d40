// A floor plan or a door picture as the map's picture takes it: plain or compressed SVG, or a
// raster picture, read against the drawing's budget before anything renders it. The budget is
// small here, so that the fuzzer reaches its edges (an inflation beyond it, the element and stop
// counts) with short inputs; what passes is rendered, at the budget the map uses too.
#include "FuzzSupport.h"
#include "core/SvgGuard.h"
#include "ui/map/FlexPicture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui\nleak:libfreetype\nleak:libharfbuzz\nleak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = Bytes(data, size);
    SvgGuard::TBudget small;
    small.MaxBytes = 64 * 1024;
    small.MaxElements = 200;
    small.MaxGradientStops = 40;
    const SvgGuard::TVerdict verdict = SvgGuard::Check(bytes, small);
    if (verdict.Ok()) {
        // What passed is within the budget, whatever it came as.
        if (verdict.Text.size() > small.MaxBytes) std::abort();
        if (!SvgGuard::IsCompressed(bytes) && verdict.Text != bytes) std::abort();
        QSvgRenderer svg(verdict.Text);
        if (svg.isValid()) {
            QImage out(32, 32, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::transparent);
            QPainter p(&out);
            svg.render(&p);
        }
    } else if (!verdict.Text.isEmpty()) {
        std::abort(); // a refusal hands nothing on
    }
    TFlexPicture picture;
    Refusable([&] {
        picture.SetData(bytes);
        (void)picture.ToImage(QSize(16, 16));
    });
    return 0;
}
