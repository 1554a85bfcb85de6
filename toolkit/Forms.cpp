/*
 * Builds and runs a top-level window from its declaration. Create parses the text and reads it
 * into the form through the property table below and the published fields and methods. It then
 * makes the native window and dispatches OnCreate. Drawing goes to a client Surface: Invalidate
 * only marks a repaint, and PresentChanges repaints if one is pending, then hands the dirty
 * rectangles to the window. Window events arrive through the WindowEvents overrides and become
 * dispatched work: repaint, click or close. Teardown runs in order: BeforeDestruction hides the
 * window and dispatches OnDestroy, then the destructor deletes the components.
 */
#include "toolkit/Forms.h"

#include "toolkit/Application.h"
#include "toolkit/DeclarationReader.h"
#include "toolkit/Exceptions.h"

#include <algorithm>
#include <map>

namespace toolkit {

namespace {

// Caps every declared size, so the client surface is at most 4096 by 4096 pixels.
constexpr long long MaxClientSize = 4096;

// An unknown name throws EReadError such as "unknown border style bsFoo", which ReadProperties
// rewraps with the item and line.
template <class Item>
Item Lookup(const std::map<std::string, Item>& names, const std::string& name, const char* what)
{
    auto found = names.find(name);
    if (found == names.end())
        throw EReadError(std::string("unknown ") + what + " " + name);
    return found->second;
}

// A number, or the name of one.
template <class Item>
Item NumberOrName(const PropertyValue& value, const std::map<std::string, Item>& names, const char* what)
{
    // A number is taken as it stands, e.g. Color = 255 gives TColor(255); otherwise the text is
    // looked up by name.
    if (value.Type == PropertyValue::Kind::Integer)
        return Item(value.Integer);
    return Lookup(names, value.Text, what);
}

TColor ColorValue(const PropertyValue& value)
{
    static const std::map<std::string, TColor> names {
        { "clBlack", clBlack },
        { "clWhite", clWhite },
        { "clWindowText", clWindowText },
        { "clBtnFace", 0x8000000F },
        { "clWindow", 0x80000005 },
    };
    return NumberOrName(value, names, "colour");
}

int CharsetValue(const PropertyValue& value)
{
    static const std::map<std::string, int> names {
        { "ANSI_CHARSET", 0 },
        { "DEFAULT_CHARSET", 1 },
        { "SYMBOL_CHARSET", 2 },
        { "SHIFTJIS_CHARSET", 128 },
    };
    return NumberOrName(value, names, "character set");
}

// The client surface is allocated at this size: keep it to what a screen can
// show.
int Size(const PropertyValue& value)
{
    // E.g. ClientWidth = 5000 or -1 throws, reported as "Form1.ClientWidth: size out of range" on
    // its line.
    if (value.Integer < 0 || value.Integer > MaxClientSize)
        throw EReadError("size out of range");
    return int(value.Integer);
}

TBorderStyle BorderStyleValue(const PropertyValue& value)
{
    static const std::map<std::string, TBorderStyle> names {
        { "bsNone", TBorderStyle::bsNone },
        { "bsSingle", TBorderStyle::bsSingle },
        { "bsSizeable", TBorderStyle::bsSizeable },
        { "bsDialog", TBorderStyle::bsDialog },
        { "bsToolWindow", TBorderStyle::bsToolWindow },
        { "bsSizeToolWin", TBorderStyle::bsSizeToolWin },
    };
    // Unlike colours, a border style is accepted only by name, never as a number.
    return Lookup(names, value.Text, "border style");
}

std::set<TBorderIcon> BorderIconsValue(const PropertyValue& value)
{
    static const std::map<std::string, TBorderIcon> names {
        { "biSystemMenu", TBorderIcon::biSystemMenu },
        { "biMinimize", TBorderIcon::biMinimize },
        { "biMaximize", TBorderIcon::biMaximize },
        { "biHelp", TBorderIcon::biHelp },
    };
    // A set, so repeated names collapse; one unknown name rejects the whole property.
    std::set<TBorderIcon> icons;
    for (const std::string& icon : value.Elements)
        icons.insert(Lookup(names, icon, "border icon"));
    return icons;
}

std::vector<TFontStyle> FontStyleValue(const PropertyValue& value)
{
    static const std::map<std::string, TFontStyle> names {
        { "fsBold", TFontStyle::Bold },
        { "fsItalic", TFontStyle::Italic },
        { "fsUnderline", TFontStyle::Underline },
        { "fsStrikeOut", TFontStyle::StrikeOut },
    };
    // A vector, so written order and any repeats are kept.
    std::vector<TFontStyle> styles;
    for (const std::string& style : value.Elements)
        styles.push_back(Lookup(names, style, "font style"));
    return styles;
}

}

// Canvas is bound to m_client, which is declared first so it exists before Canvas is constructed.
TForm::TForm(TComponent* AOwner)
    : TComponent(AOwner)
    , Canvas(m_client)
{
}

// The loop ends only because each deletion takes the component out of Components().
TForm::~TForm()
{
    // Components go first, while the window they might refer to still exists.
    while (!Components().empty())
        delete Components().back();
}

void TForm::Create(const std::string& className, std::string_view declaration)
{
    // The declaration is read before the window exists, so the window is made with the declared
    // size, borders, caption and icon.
    ReadDeclaration(*this, className, ParseDeclaration(declaration));
    CreateWindowHandle();
    // OnCreate runs once construction is complete; what it throws is shown
    // and the form lives on.
    Application->Dispatch([this] {
        if (OnCreate)
            OnCreate(this);
    });
}

void TForm::CreateWindowHandle()
{
    // Sized from ClientWidth and ClientHeight, which Size has kept within MaxClientSize, and
    // filled with Color.
    m_client = Surface(ClientWidth, ClientHeight, Surface::FromColor(Color));
    WindowOptions options;
    options.Left = Left;
    options.Top = Top;
    options.ClientWidth = ClientWidth;
    options.ClientHeight = ClientHeight;
    // Only bsSizeable and bsSizeToolWin give a resizable window. The minimize and maximize boxes
    // need the system menu, and maximize also needs a resizable window. E.g. bsDialog with all
    // icons gets no maximize box.
    options.FixedSize = BorderStyle != TBorderStyle::bsSizeable && BorderStyle != TBorderStyle::bsSizeToolWin;
    options.SystemMenu = BorderIcons.contains(TBorderIcon::biSystemMenu);
    options.MinimizeBox = options.SystemMenu && BorderIcons.contains(TBorderIcon::biMinimize);
    options.MaximizeBox = options.SystemMenu && !options.FixedSize && BorderIcons.contains(TBorderIcon::biMaximize);
    m_window = Application->TheBackend().CreateNativeWindow(options, *this);
    // A caption set before the window existed was kept in m_caption and is applied here.
    m_window->SetTitle(m_caption);
    if (!Icon.Empty())
        m_window->SetIcon(Icon.Image());
    // Paints the client once, so the first Show has content to present.
    Repaint();
}

std::string TForm::Caption() const
{
    // Once the window exists, its title is the source of truth.
    return m_window ? m_window->Title() : m_caption;
}

void TForm::SetCaption(const std::string& text)
{
    // find gives npos when there is no NUL, so substr keeps the whole text; "Ab\0c" becomes "Ab".
    m_caption = text.substr(0, text.find('\0'));
    if (m_window)
        m_window->SetTitle(m_caption);
}

void TForm::Show()
{
    // Repeat calls do nothing, as do calls before CreateWindowHandle.
    if (m_showing || !m_window)
        return;
    m_showing = true;
    m_window->Show();
}

void TForm::Close()
{
    // Closing the main form ends the application rather than hiding it.
    if (Application->MainForm() == this)
        Application->Terminate();
    else if (m_window && m_showing) {
        m_showing = false;
        m_window->Hide();
    }
}

void TForm::Repaint()
{
    // Cleared first, so a direct call also satisfies a pending Invalidate.
    m_repaintPending = false;
    m_client.FillRect(m_client.Bounds(), Surface::FromColor(Color));
    for (TControl* control : m_controls) {
        if (control->Visible())
            control->Paint(m_client, control->BoundsRect().Intersected(m_client.Bounds()));
    }
    // The whole client is marked dirty, so the next PresentChanges sends all of it.
    m_client.MarkDirty(m_client.Bounds());
}

void TForm::PresentChanges()
{
    if (m_repaintPending)
        Repaint();
    // Without a window the dirty areas are left in place rather than taken.
    if (!m_client.HasDirty() || !m_window)
        return;
    std::vector<Rect> dirty = m_client.TakeDirty();
    m_window->Present(m_client, dirty);
}

bool TForm::BindField(const std::string& name, TComponent* component)
{
    auto found = m_fields.find(name);
    return found != m_fields.end() && found->second(component);
}

bool TForm::FindMethod(const std::string& name, TNotifyEvent& handler) const
{
    auto found = m_methods.find(name);
    if (found == m_methods.end())
        return false;
    // The caller gets its own copy of the stored handler.
    handler = found->second;
    return true;
}

const PropertyTable<TForm>& TForm::DeclaredProperties()
{
    using enum ValueKind;
    using Value = const PropertyValue&;
    // Built once on first use. Names not in the table make Apply return false, which
    // ReadProperties reports as an unknown property.
    static const PropertyTable<TForm> table {
        { "Left", Integer, [](TForm& form, Value value) { form.Left = int(value.Integer); } },
        { "Top", Integer, [](TForm& form, Value value) { form.Top = int(value.Integer); } },
        { "ClientWidth", Integer, [](TForm& form, Value value) { form.ClientWidth = Size(value); } },
        { "ClientHeight", Integer, [](TForm& form, Value value) { form.ClientHeight = Size(value); } },
        { "AutoSize", Boolean, [](TForm& form, Value value) { form.AutoSize = value.AsBoolean(); } },
        { "Constraints.MinWidth", Integer, [](TForm& form, Value value) { form.Constraints.MinWidth = Size(value); } },
        { "Constraints.MaxWidth", Integer, [](TForm& form, Value value) { form.Constraints.MaxWidth = Size(value); } },
        { "Constraints.MinHeight", Integer, [](TForm& form, Value value) { form.Constraints.MinHeight = Size(value); } },
        { "Constraints.MaxHeight", Integer, [](TForm& form, Value value) { form.Constraints.MaxHeight = Size(value); } },
        { "BorderStyle", Identifier, [](TForm& form, Value value) { form.BorderStyle = BorderStyleValue(value); } },
        { "BorderIcons", Set, [](TForm& form, Value value) { form.BorderIcons = BorderIconsValue(value); } },
        { "Color", IntegerOrIdentifier, [](TForm& form, Value value) { form.Color = ColorValue(value); } },
        { "Caption", String, [](TForm& form, Value value) { form.SetCaption(value.Text); } },
        { "Icon.Data", Binary, [](TForm& form, Value value) { form.Icon.LoadFromBytes(value.Binary); } },
        { "Font.Charset", IntegerOrIdentifier, [](TForm& form, Value value) { form.Font.Charset = CharsetValue(value); } },
        { "Font.Color", IntegerOrIdentifier, [](TForm& form, Value value) { form.Font.Color = ColorValue(value); } },
        { "Font.Height", Integer, [](TForm& form, Value value) { form.Font.Height = int(value.Integer); } },
        { "Font.Name", String, [](TForm& form, Value value) { form.Font.Name = value.Text; } },
        { "Font.Style", Set, [](TForm& form, Value value) { form.Font.Style = FontStyleValue(value); } },
        { "PixelsPerInch", Integer, [](TForm& form, Value value) { form.PixelsPerInch = int(value.Integer); } },
        { "TextHeight", Integer, [](TForm& form, Value value) { form.TextHeight = int(value.Integer); } },
        { "OldCreateOrder", Boolean, [](TForm& form, Value value) { form.OldCreateOrder = value.AsBoolean(); } },
    };
    return table;
}

bool TForm::SetProperty(const std::string& name, const PropertyValue& value)
{
    return DeclaredProperties().Apply(*this, name, value);
}

bool TForm::SetEvent(const std::string& name, TNotifyEvent handler)
{
    if (name == "OnCreate")
        OnCreate = std::move(handler);
    else if (name == "OnDestroy")
        OnDestroy = std::move(handler);
    else
        return TComponent::SetEvent(name, std::move(handler));
    return true;
}

void TForm::InsertControl(TControl* control)
{
    // Creation order is paint order, so later controls are drawn on top.
    m_controls.push_back(control);
    Invalidate();
}

void TForm::RemoveControl(TControl* control)
{
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
    // Forgets a press on the removed control, so a later MouseUp cannot click it.
    if (m_pressed == control)
        m_pressed = nullptr;
    Invalidate();
}

void TForm::BeforeDestruction()
{
    // Makes repeat calls no-ops, so OnDestroy is dispatched at most once.
    if (m_destroying)
        return;
    m_destroying = true;
    if (m_window && m_showing) {
        m_showing = false;
        m_window->Hide();
    }
    Application->Dispatch([this] {
        if (OnDestroy)
            OnDestroy(this);
    });
}

TControl* TForm::ControlAt(int x, int y) const
{
    if (!m_client.Bounds().Contains(x, y))
        return nullptr;
    // Searched from the back, so the topmost control wins where controls overlap.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        if ((*it)->Visible() && (*it)->BoundsRect().Contains(x, y))
            return *it;
    }
    return nullptr;
}

void TForm::Exposed()
{
    // The repaint runs as dispatched work rather than inside the window system's callback.
    Application->Dispatch([this] { Repaint(); });
}

void TForm::MouseDown(MouseButton button, int x, int y)
{
    if (button == MouseButton::Left)
        m_pressed = ControlAt(x, y);
}

void TForm::MouseUp(MouseButton button, int x, int y)
{
    if (button != MouseButton::Left)
        return;
    // The press is cleared either way. A click needs release over the same control it started on,
    // e.g. press on Button1 and release on Button2 gives no click.
    TControl* pressed = std::exchange(m_pressed, nullptr);
    if (pressed && pressed == ControlAt(x, y))
        Application->Dispatch([pressed] { pressed->Click(); });
}

void TForm::CloseRequested()
{
    // Close decides whether this ends the application or only hides the form.
    Application->Dispatch([this] { Close(); });
}

}
