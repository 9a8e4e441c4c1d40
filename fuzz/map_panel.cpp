// A stored map as the host's panel opens it: refused with the system's error, leaving the map shown
// before as it was, or shown, and then what it saves opens again. Door controls come as the kit's
// own control class, so their properties are read as the kit reads any control's.
#include "FuzzSupport.h"
#include "ui/map/FlexControl.h"
#include "ui/map/VeskoraFlexPanel.h"

#include <QApplication>

// Qt keeps its font and glyph caches until the process ends; they are not the map's. A control or
// picture of ours that leaks is still reported: its own allocation is made from this code.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui\nleak:libfreetype\nleak:libharfbuzz\nleak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    TFlexControlRegistry::Register(QStringLiteral("TAccessDoor"),
                                   [](TVeskoraFlexPanel* panel) { return new TFlexControl(panel); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TVeskoraFlexPanel panel;
    Refusable([&] {
        panel.LoadFromBytes(Bytes(data, size));
        const QByteArray saved = panel.SaveToBytes();
        panel.LoadFromBytes(saved);
    });
    return 0;
}
