/*
 * Writes an empty title onto a widget's X11 window by replacing both the UTF-8 _NET_WM_NAME
 * property and the older WM_NAME property with zero-length values. It then flushes the connection
 * so the server sees the change at once.
 */
#include "toolkit/qt/X11Title.h"
#include "toolkit/qt/X11Connection.h"

#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace toolkit::qt {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}

void ClearX11Title(QWidget& widget)
{
    xcb_connection_t* connection = QtX11Connection();
    if (!connection || !widget.windowHandle() || !widget.windowHandle()->handle())
        return;
    // The atoms are interned once per process, on the connection of the first call. Each lookup is
    // a blocking round trip to the server.
    static const xcb_atom_t netWmName = InternAtom(connection, "_NET_WM_NAME");
    static const xcb_atom_t utf8String = InternAtom(connection, "UTF8_STRING");
    const auto window = xcb_window_t(widget.winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmName, utf8String, 8, 0, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
}

}
