/*
 * Implements the standard controls and the timer: applying declared properties, linking a control
 * to its form, asking the form to repaint, and keeping timer ticks at a fixed rate. A control's
 * changes reach the screen only through its parent form; without one, the new state is stored and
 * nothing repaints. Each class's SetProperty goes through one static table built on first use, and
 * TImage's table extends TControl's. TTimer takes its native timer from the application's backend
 * when it is constructed, and runs each tick's handler through Application->Dispatch.
 */
#include "toolkit/Controls.h"

#include "toolkit/Application.h"
#include "toolkit/Exceptions.h"
#include "toolkit/Forms.h"

namespace toolkit {

void TControl::SetParent(TForm* parent)
{
    // Setting the same parent again returns here, so the form is never asked to insert the control
    // twice.
    if (m_parent == parent)
        return;
    // Leaves the old form before joining the new one; passing nullptr only detaches.
    if (m_parent)
        m_parent->RemoveControl(this);
    m_parent = parent;
    if (m_parent)
        m_parent->InsertControl(this);
}

void TControl::SetVisible(bool visible)
{
    // Unchanged visibility returns before Invalidate, so no repaint is requested.
    if (m_visible == visible)
        return;
    m_visible = visible;
    Invalidate();
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::Invalidate()
{
    // Without a parent there is nothing to repaint, and the change is only recorded.
    if (m_parent)
        m_parent->Invalidate();
}

const PropertyTable<TControl>& TControl::DeclaredProperties()
{
    using enum ValueKind;
    using Value = const PropertyValue&;
    // Built once on first call. Apply checks each value's kind before a setter runs, so the
    // setters can read value.Integer directly.
    static const PropertyTable<TControl> table {
        { "Left", Integer, [](TControl& control, Value value) { control.SetBound(control.Left, value); } },
        { "Top", Integer, [](TControl& control, Value value) { control.SetBound(control.Top, value); } },
        { "Width", Integer, [](TControl& control, Value value) { control.SetBound(control.Width, value); } },
        { "Height", Integer, [](TControl& control, Value value) { control.SetBound(control.Height, value); } },
        { "Visible", Boolean, [](TControl& control, Value value) { control.SetVisible(value.AsBoolean()); } },
    };
    return table;
}

bool TControl::SetProperty(const std::string& name, const PropertyValue& value)
{
    return DeclaredProperties().Apply(*this, name, value);
}

void TControl::SetBound(int& bound, const PropertyValue& value)
{
    // Parsed numbers lie between int's minimum and maximum, so the narrowing keeps the value.
    bound = int(value.Integer);
    Invalidate();
}

bool TControl::SetEvent(const std::string& name, TNotifyEvent handler)
{
    // Only OnClick is handled here; other names go to TComponent, which may answer false.
    if (name != "OnClick")
        return TComponent::SetEvent(name, std::move(handler));
    OnClick = std::move(handler);
    return true;
}

TImage::TImage(TComponent* AOwner)
    : TControl(AOwner)
{
    // Size used until a declaration or AutoSize changes it.
    Width = 105;
    Height = 105;
    Picture.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged()
{
    // A picture with a zero side keeps the current size; for example, a 32 by 0 picture leaves a
    // 105 by 105 image as it is.
    if (AutoSize && Picture.Width() > 0 && Picture.Height() > 0) {
        Width = Picture.Width();
        Height = Picture.Height();
    }
    Invalidate();
}

void TImage::Paint(Surface& surface, const Rect& clip)
{
    if (TGraphic* graphic = Picture.Graphic())
        graphic->Draw(surface, Left, Top, clip.Intersected(BoundsRect()));
}

const PropertyTable<TImage>& TImage::DeclaredProperties()
{
    using enum ValueKind;
    using Value = const PropertyValue&;
    // Because this extends TControl's table, a declaration can also set Left, Top, Width, Height
    // and Visible on an image.
    static const PropertyTable<TImage> table(TControl::DeclaredProperties(), {
                                                                                 { "AutoSize", Boolean, [](TImage& image, Value value) { image.SetAutoSize(value.AsBoolean()); } },
                                                                                 { "Picture.Data", Binary, [](TImage& image, Value value) { image.Picture.ReadData(value.Binary); } },
                                                                             });
    return table;
}

bool TImage::SetProperty(const std::string& name, const PropertyValue& value)
{
    return DeclaredProperties().Apply(*this, name, value);
}

void TImage::SetAutoSize(bool autoSize)
{
    AutoSize = autoSize;
    // Reapplies the picture's size at once, so AutoSize declared after Picture.Data still resizes
    // the control.
    PictureChanged();
}

// The application must already be initialised, because TheBackend throws Exception otherwise.
TTimer::TTimer(TComponent* AOwner)
    : TComponent(AOwner)
    , m_native(Application->TheBackend().CreateTimer([this] { Due(); }))
{
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    m_onTimer = std::move(handler);
    // Any new handler restarts the period from the current time, since UpdateTimer re-arms from
    // now.
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    // Each change starts over at tick 0. A timer that is off, has interval 0 or has no handler
    // stays disarmed.
    m_native->Disarm();
    if (!m_enabled || m_interval == 0 || !m_onTimer)
        return;
    m_startMs = Application->TheBackend().MonotonicMs();
    m_ticks = 0;
    m_native->Arm(m_startMs + m_interval);
}

void TTimer::Due()
{
    // Arm the next tick before the handler runs, so its run time cannot
    // shift the period; the handler may still switch the timer off.
    std::int64_t now = Application->TheBackend().MonotonicMs();
    // Example with interval 100 and start 0: the tick due at 100 sets ticks to 1 and arms 200. If
    // that tick arrives late, at 350, ticks becomes max(2, 3) = 3 and the next is armed at 400, so
    // the missed ticks make one call.
    m_ticks = std::max(m_ticks + 1, (now - m_startMs) / std::int64_t(m_interval));
    m_native->Arm(m_startMs + (m_ticks + 1) * std::int64_t(m_interval));
    // The next tick is already armed, so a handler that throws is reported in the error box and
    // the timer keeps ticking.
    Application->Dispatch([this] { m_onTimer(this); });
}

const PropertyTable<TTimer>& TTimer::DeclaredProperties()
{
    using enum ValueKind;
    using Value = const PropertyValue&;
    static const PropertyTable<TTimer> table {
        { "Enabled", Boolean, [](TTimer& timer, Value value) { timer.SetEnabled(value.AsBoolean()); } },
        { "Interval", Integer,
            [](TTimer& timer, Value value) { timer.SetInterval(unsigned(std::max(0LL, value.Integer))); } },
        { "Left", Integer, [](TTimer& timer, Value value) { timer.Left = int(value.Integer); } },
        { "Top", Integer, [](TTimer& timer, Value value) { timer.Top = int(value.Integer); } },
    };
    return table;
}

bool TTimer::SetProperty(const std::string& name, const PropertyValue& value)
{
    return DeclaredProperties().Apply(*this, name, value);
}

bool TTimer::SetEvent(const std::string& name, TNotifyEvent handler)
{
    // Only OnTimer is handled here; other names go to TComponent.
    if (name != "OnTimer")
        return TComponent::SetEvent(name, std::move(handler));
    SetOnTimer(std::move(handler));
    return true;
}

// TApplication::Initialize calls this, so declarations can name these two classes.
void RegisterStandardComponents()
{
    RegisterComponentClass("TImage", [](TComponent* owner) { return new TImage(owner); });
    RegisterComponentClass("TTimer", [](TComponent* owner) { return new TTimer(owner); });
}

}
