// The Qt side of a toolkit window: a fixed widget that shows what the toolkit
// presented and reports exposes, clicks and close requests back to it.
#pragma once

#include "toolkit/Backend.h"
#include "toolkit/qt/DirectPresent.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

namespace toolkit::qt {

class ClientWidget final : public QWidget {
public:
    ClientWidget(const WindowOptions& options, WindowEvents& events);

    // From here on the widget reports nothing: the toolkit has let go of it.
    void Detach() { m_events = nullptr; }
    void ShowClient();
    void Present(const Surface& client, std::span<const Rect> rects);
    // Reaches the toolkit from the event loop, never from inside a Qt event
    // of this widget, because the toolkit may destroy the window in answer.
    void RequestClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ReportExposed();

    void PackPatches(const Surface& client, std::span<const Rect> rects);
    void KeepPutPatches();
    void ApplyPending();
    std::vector<Surface::Pixel> SparePixels();
    void Recycle(std::vector<Surface::Pixel>&& pixels);

    WindowEvents* m_events;
    // A copy of every presented rectangle: the toolkit may change or free
    // its surface once Present returns, and Qt repaints when it likes.
    QImage m_shown;
    // Patches put directly go into m_shown only when Qt next paints: the
    // border noise changes the same thin strips on every pass, and in a whole
    // image each pixel of a column strip is a cache line of its own. A newer
    // patch that covers an older one replaces it.
    std::vector<Patch> m_pending;
    std::size_t m_pendingPixels = 0;
    // This present's patches, and the storage of applied ones for reuse.
    std::vector<Patch> m_fresh;
    std::vector<std::vector<Surface::Pixel>> m_spare;
    // Changes go straight to the native window where the platform allows;
    // whole repaints still go through paintEvent.
    std::unique_ptr<DirectPresent> m_direct;
    bool m_watchingExposes = false;
};

class QtWindow final : public NativeWindow {
public:
    // The window adds itself to windows while it lives, so the backend can
    // route a termination signal to it.
    QtWindow(const WindowOptions& options, WindowEvents& events, std::vector<QtWindow*>& windows);
    ~QtWindow() override;

    void SetTitle(const std::string& text) override;
    std::string Title() const override;
    void SetIcon(const Surface& icon) override;
    void Show() override;
    void Hide() override;
    void Present(const Surface& client, std::span<const Rect> rects) override;

    void RequestClose() { m_widget->RequestClose(); }

private:
    ClientWidget* m_widget;
    std::vector<QtWindow*>& m_windows;
};

// A pixmap icon made from a surface, transparent pixels included.
QIcon IconFromSurface(const Surface& icon);

}
