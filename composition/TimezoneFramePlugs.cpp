/*
 * Adapts the schedules' two timezone frames to the interfaces that the node property pages use.
 * PlugTimezoneFrames registers one maker per kind; a maker builds a plug, which creates its frame
 * in the given container and forwards calls to it. Whoever calls the maker owns the plug, while
 * the frame may be destroyed by its plug or before it.
 */
#include "composition/TimezoneFramePlugs.h"

#include "network/NodePropertiesEditor.h"
#include "schedules/Timezone725Frame.h"
#include "schedules/TimezoneStdFrame.h"

#include <QCheckBox>
#include <QPointer>

namespace {

// The frames as the property pages hold them; a frame whose page went first is not freed again.
class TStdFramePlug : public ITimezoneStdFrame {
public:
    explicit TStdFramePlug(QWidget* container) : m_frame(new TfTimezoneStdFrame(container)) {}
    // The pointer is null once the frame has been destroyed elsewhere, and deleting null does
    // nothing.
    ~TStdFramePlug() override { delete m_frame.data(); }
    QWidget* Widget() override { return m_frame; }
    void LoadTimes(const TStdTimezone& times) override { m_frame->LoadTimes(times); }
    TStdTimezone ReadTimes() const override { return m_frame->ReadTimes(); }
    void ResetTimes(TDateTime from, TDateTime to) override { m_frame->ResetTimes(from, to); }
    void ArrangeLayout() override { m_frame->ArrangeLayout(); }
    void SetColumnCaptions(const QString& from, const QString& to) override {
        m_frame->SetColumnCaptions(from, to);
    }
    QCheckBox* CheckBox(int index) override {
        // Any index other than 0 or 1 gives Option2: 2 does, but so would 7 or -1.
        return index == 0 ? m_frame->Enabled() : index == 1 ? m_frame->Option1() : m_frame->Option2();
    }

private:
    // Turns null when the frame is destroyed. Widget then returns null, but the other methods
    // dereference it unchecked and need a living frame.
    QPointer<TfTimezoneStdFrame> m_frame;
};

class T725FramePlug : public ITimezone725Frame {
public:
    explicit T725FramePlug(QWidget* container) : m_frame(new TfTimezone725Frame(container)) {}
    ~T725FramePlug() override { delete m_frame.data(); }
    QWidget* Widget() override { return m_frame; }
    void LoadFromProperties(const TAr725EProperties& block) override { m_frame->LoadFromProperties(block); }
    void SaveToProperties(TAr725EProperties& block) override { m_frame->SaveToProperties(block); }
    QCheckBox* AutoOpen() override { return m_frame->AutoOpenTimezone(); }
    QCheckBox* UploadToDoor() override { return m_frame->UploadToDoor(); }

private:
    QPointer<TfTimezone725Frame> m_frame;
};

} // namespace

void PlugTimezoneFrames() {
    SetTimezoneFrameMakers(
        [](QWidget* container) -> std::unique_ptr<ITimezoneStdFrame> {
            return std::make_unique<TStdFramePlug>(container);
        },
        [](QWidget* container) -> std::unique_ptr<ITimezone725Frame> {
            return std::make_unique<T725FramePlug>(container);
        });
}
