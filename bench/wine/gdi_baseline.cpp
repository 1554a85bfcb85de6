// The least Win32 program that shimmers a 320x320 border every 60 ms, the
// yardstick for whiteout.exe's CPU under Wine:
//
//   gdi_baseline.exe setpixel   1,280 SetPixel calls on the window's DC
//   gdi_baseline.exe dib        the four 1-pixel strips, one SetDIBitsToDevice each
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The side of the client area in pixels.
constexpr int Size = 320;
bool UseSetPixel = true;
// Default-seeded, so every run draws the same sequence.
std::minstd_rand Noise;

// 208 plus 0 to 46 keeps each channel between 208 and 254.
std::uint8_t Channel() { return std::uint8_t(208 + Noise() % 47); }

void DrawWithSetPixel(HDC dc)
{
    // Four SetPixel calls for each of 320 steps make 1,280 calls per tick; each corner is drawn
    // twice.
    for (int i = 0; i < Size; ++i) {
        const COLORREF colour = RGB(Channel(), Channel(), Channel());
        SetPixel(dc, i, 0, colour);
        SetPixel(dc, i, Size - 1, colour);
        SetPixel(dc, 0, i, colour);
        SetPixel(dc, Size - 1, i, colour);
    }
}

void DrawWithStrips(HDC dc)
{
    std::vector<std::uint32_t> row(Size), column(Size);
    for (int i = 0; i < Size; ++i)
        row[std::size_t(i)] = column[std::size_t(i)] = std::uint32_t(Channel()) << 16 | std::uint32_t(Channel()) << 8 | Channel();
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biWidth = Size;
    // A negative height makes the DIB top-down, here a single row.
    info.bmiHeader.biHeight = -1;
    SetDIBitsToDevice(dc, 0, 0, Size, 1, 0, 0, 0, 1, row.data(), &info, DIB_RGB_COLORS);
    SetDIBitsToDevice(dc, 0, Size - 1, Size, 1, 0, 0, 0, 1, row.data(), &info, DIB_RGB_COLORS);
    // The same header is reused for the 1 × 320 column, again top-down.
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = -Size;
    SetDIBitsToDevice(dc, 0, 0, 1, Size, 0, 0, 0, Size, column.data(), &info, DIB_RGB_COLORS);
    SetDIBitsToDevice(dc, Size - 1, 0, 1, Size, 0, 0, 0, Size, column.data(), &info, DIB_RGB_COLORS);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER: {
        // It draws straight onto the window's DC on each timer tick, outside WM_PAINT.
        HDC dc = GetDC(window);
        UseSetPixel ? DrawWithSetPixel(dc) : DrawWithStrips(dc);
        ReleaseDC(window, dc);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}

int main(int argc, char** argv)
{
    // Any first argument other than "dib", or none at all, keeps SetPixel.
    UseSetPixel = !(argc > 1 && std::strcmp(argv[1], "dib") == 0);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"Baseline";
    RegisterClassW(&windowClass);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT outer { 0, 0, Size, Size };
    // The outer rectangle grows by the caption and frame, so the client area is exactly 320 × 320.
    AdjustWindowRect(&outer, style, FALSE);
    HWND window = CreateWindowW(L"Baseline", L"", style, 263, 135, outer.right - outer.left, outer.bottom - outer.top,
        nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    // Timer 1 fires every 60 ms, and with no callback it arrives as WM_TIMER in WindowProc.
    SetTimer(window, 1, 60, nullptr);
    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and either one ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
