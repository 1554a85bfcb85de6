#include "toolkit/qt/QtWindow.h"
#include "toolkit/qt/X11Title.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace toolkit::qt {

namespace {

// Qt reads "[*]" in a window title as the place of its modified marker and
// drops it; a doubled "[*][*]" stands for one literal "[*]".
const QString ModifiedPlaceholder = QStringLiteral("[*]");
const QString EscapedPlaceholder = QStringLiteral("[*][*]");

Qt::WindowFlags FlagsFor(const WindowOptions& options)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (options.SystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (options.MinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    if (options.MaximizeBox)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

std::optional<MouseButton> ToolkitButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    default:
        return std::nullopt;
    }
}

// Client pixels are whole logical pixels; a fractional position on a scaled
// screen belongs to the pixel it falls in.
QPoint ClientPixel(const QMouseEvent* event)
{
    const QPointF position = event->position();
    return { int(std::floor(position.x())), int(std::floor(position.y())) };
}

constexpr Surface::Pixel OpaquePixel = 0xFF000000u;
// Past these, pending patches are applied, and spare storage is let go.
constexpr std::size_t MaxPendingPatches = 16;
constexpr std::size_t MaxSparePixels = 4096;

QImage BlankClient(int width, int height)
{
    // Only seen if Qt paints before the toolkit's first present, which the
    // expose report prevents; white is the form's own colour.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

}

ClientWidget::ClientWidget(const WindowOptions& options, WindowEvents& events)
    : QWidget(nullptr, FlagsFor(options))
    , m_events(&events)
    , m_shown(BlankClient(options.ClientWidth, options.ClientHeight))
{
    // Every paint covers its whole region from m_shown, so Qt need not clear
    // anything first; that also keeps a grey background from flashing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    if (options.FixedSize)
        setFixedSize(options.ClientWidth, options.ClientHeight);
    else
        resize(options.ClientWidth, options.ClientHeight);
    move(options.Left, options.Top);
}

void ClientWidget::ShowClient()
{
    // Qt's backing store answers exposes without a paint event, so they are
    // watched on the native window, which must exist before the first one.
    if (!m_watchingExposes) {
        create();
        windowHandle()->installEventFilter(this);
        m_watchingExposes = true;
        m_direct = CreateDirectPresent(*this);
    }
    show();
}

void ClientWidget::ReportExposed()
{
    if (m_events)
        m_events->Exposed();
}

bool ClientWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        ReportExposed();
    return QWidget::eventFilter(watched, event);
}

void ClientWidget::changeEvent(QEvent* event)
{
    // Where restoring brings no expose of its own, the state change stands in.
    if (event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized())
            ReportExposed();
    }
    QWidget::changeEvent(event);
}

void ClientWidget::Present(const Surface& client, std::span<const Rect> rects)
{
    if (m_shown.width() != client.Width() || m_shown.height() != client.Height()) {
        m_shown = BlankClient(client.Width(), client.Height());
        m_pending.clear();
        m_pendingPixels = 0;
    }
    // A whole repaint answers an expose, whose stale backing store Qt flushes
    // after the toolkit has repainted: only Qt's own later paint shows over
    // it. Every paint reads m_shown with the pending patches applied, so it
    // never brings back older pixels than those put directly.
    const bool whole = std::ranges::any_of(rects, [&](const Rect& rect) { return rect.Contains(client.Bounds()); });
    if (!whole && m_direct) {
        PackPatches(client, rects);
        if (m_direct->Put(m_fresh)) {
            KeepPutPatches();
            return;
        }
        for (Patch& patch : m_fresh)
            Recycle(std::move(patch.Pixels));
        m_fresh.clear();
    }
    ApplyPending();
    // bits() once: scanLine() checks for sharing on every row.
    uchar* shown = m_shown.bits();
    const auto shownRowBytes = std::size_t(m_shown.bytesPerLine());
    for (const Rect& area : rects) {
        for (int y = area.Top; y < area.Bottom; ++y)
            std::copy(client.ScanLine(y) + area.Left, client.ScanLine(y) + area.Right,
                reinterpret_cast<Surface::Pixel*>(shown + std::size_t(y) * shownRowBytes) + area.Left);
        update(area.Left, area.Top, area.Width(), area.Height());
    }
}

void ClientWidget::PackPatches(const Surface& client, std::span<const Rect> rects)
{
    for (const Rect& area : rects) {
        Patch& patch = m_fresh.emplace_back(Patch { area, SparePixels() });
        patch.Pixels.resize(std::size_t(area.Width()) * std::size_t(area.Height()));
        // The image Qt paints from and a window with an alpha channel both
        // want opaque pixels.
        Surface::Pixel* packed = patch.Pixels.data();
        const Surface::Pixel* row = client.ScanLine(area.Top) + area.Left;
        const auto stride = std::size_t(client.Width());
        if (area.Width() == 1) {
            // A column of the border noise: one pixel a row, without a row's set-up.
            for (int y = area.Top; y < area.Bottom; ++y, row += stride)
                *packed++ = *row | OpaquePixel;
            continue;
        }
        for (int y = area.Top; y < area.Bottom; ++y, row += stride) {
            packed = std::transform(row, row + area.Width(), packed,
                [](Surface::Pixel pixel) { return pixel | OpaquePixel; });
        }
    }
}

void ClientWidget::KeepPutPatches()
{
    for (Patch& patch : m_fresh) {
        for (auto old = m_pending.begin(); old != m_pending.end();) {
            if (!patch.Area.Contains(old->Area)) {
                ++old;
                continue;
            }
            m_pendingPixels -= old->Pixels.size();
            Recycle(std::move(old->Pixels));
            old = m_pending.erase(old);
        }
        m_pendingPixels += patch.Pixels.size();
        m_pending.push_back(std::move(patch));
    }
    m_fresh.clear();
    // Changes that never repeat (dots, a growing disc) would pile up.
    if (m_pending.size() > MaxPendingPatches || m_pendingPixels > std::size_t(m_shown.width()) * std::size_t(m_shown.height()))
        ApplyPending();
}

void ClientWidget::ApplyPending()
{
    uchar* shown = m_shown.bits();
    const auto shownRowBytes = std::size_t(m_shown.bytesPerLine());
    for (Patch& patch : m_pending) {
        const auto width = std::size_t(patch.Area.Width());
        const Surface::Pixel* packed = patch.Pixels.data();
        for (int y = patch.Area.Top; y < patch.Area.Bottom; ++y, packed += width)
            std::copy_n(packed, width, reinterpret_cast<Surface::Pixel*>(shown + std::size_t(y) * shownRowBytes) + patch.Area.Left);
        Recycle(std::move(patch.Pixels));
    }
    m_pending.clear();
    m_pendingPixels = 0;
}

std::vector<Surface::Pixel> ClientWidget::SparePixels()
{
    if (m_spare.empty())
        return {};
    std::vector<Surface::Pixel> pixels = std::move(m_spare.back());
    m_spare.pop_back();
    return pixels;
}

void ClientWidget::Recycle(std::vector<Surface::Pixel>&& pixels)
{
    // Only strip-sized storage is kept: a big patch's would sit unused.
    if (pixels.capacity() <= MaxSparePixels && m_spare.size() < MaxPendingPatches)
        m_spare.push_back(std::move(pixels));
}

void ClientWidget::paintEvent(QPaintEvent* event)
{
    ApplyPending();
    QPainter painter(this);
    // On a scaled screen each client pixel becomes a crisp block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect& rect : event->region())
        painter.drawImage(rect, m_shown, rect);
}

void ClientWidget::mousePressEvent(QMouseEvent* event)
{
    // A double click arrives as a press too: QWidget forwards it here.
    const auto button = ToolkitButton(event->button());
    if (button && m_events) {
        const QPoint pixel = ClientPixel(event);
        m_events->MouseDown(*button, pixel.x(), pixel.y());
    }
}

void ClientWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const auto button = ToolkitButton(event->button());
    if (button && m_events) {
        const QPoint pixel = ClientPixel(event);
        m_events->MouseUp(*button, pixel.x(), pixel.y());
    }
}

void ClientWidget::closeEvent(QCloseEvent* event)
{
    // The toolkit decides: it hides and destroys the window when it agrees.
    event->ignore();
    RequestClose();
}

void ClientWidget::RequestClose()
{
    // Queued on this widget, so the call is dropped if the widget goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_events)
                m_events->CloseRequested();
        },
        Qt::QueuedConnection);
}

QtWindow::QtWindow(const WindowOptions& options, WindowEvents& events, std::vector<QtWindow*>& windows)
    : m_widget(new ClientWidget(options, events))
    , m_windows(windows)
{
    m_windows.push_back(this);
}

QtWindow::~QtWindow()
{
    std::erase(m_windows, this);
    // The toolkit may destroy its window from inside one of the widget's own
    // events (a handler's error box runs a nested loop), so Qt deletes the
    // widget once that event has returned.
    m_widget->Detach();
    m_widget->hide();
    m_widget->deleteLater();
}

void QtWindow::SetTitle(const std::string& text)
{
    // The title is a C string: anything after a NUL is not part of it.
    QString title = QString::fromLatin1(text.c_str());
    title.replace(ModifiedPlaceholder, EscapedPlaceholder);
    // Qt would send even an unchanged empty title to the window system again.
    if (title == m_widget->windowTitle())
        return;
    m_widget->setWindowTitle(title);
    if (title.isEmpty())
        ClearX11Title(*m_widget);
}

std::string QtWindow::Title() const
{
    QString title = m_widget->windowTitle();
    title.replace(EscapedPlaceholder, ModifiedPlaceholder);
    return title.toLatin1().toStdString();
}

void QtWindow::SetIcon(const Surface& icon)
{
    m_widget->setWindowIcon(IconFromSurface(icon));
}

void QtWindow::Show()
{
    m_widget->ShowClient();
}

void QtWindow::Hide()
{
    m_widget->hide();
}

void QtWindow::Present(const Surface& client, std::span<const Rect> rects)
{
    m_widget->Present(client, rects);
}

QIcon IconFromSurface(const Surface& icon)
{
    // Copied, since the surface need not outlive the icon. A null QIcon would
    // let Qt fall back to its default icon, so an empty surface still makes
    // a (transparent) pixmap.
    QImage image(std::max(icon.Width(), 1), std::max(icon.Height(), 1), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < icon.Height(); ++y)
        std::memcpy(image.scanLine(y), icon.ScanLine(y), std::size_t(icon.Width()) * sizeof(Surface::Pixel));
    return QIcon(QPixmap::fromImage(image));
}

}
