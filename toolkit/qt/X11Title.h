// An empty window title, written straight to X11: there Qt never sends one,
// it puts the application's name in its place. Elsewhere Qt's own empty
// title is the right one.
#pragma once

#include <QWidget>

namespace toolkit::qt {

#ifdef WHITEOUT_X11
void ClearX11Title(QWidget& widget);
#else
inline void ClearX11Title(QWidget&)
{
}
#endif

}
