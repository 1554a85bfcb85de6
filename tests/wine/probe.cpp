// Looks at the program's error boxes from inside Wine, where their text can
// be read: run beside the program, in the same prefix.
//
//   probe.exe boxes    one line per error box on screen: caption, a tab, text
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Utf8(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8;
}

BOOL CALLBACK PrintBox(HWND window, LPARAM)
{
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    // Message boxes are dialogs of the system's dialog class; their text is
    // the static control with the id message boxes give it.
    if (!IsWindowVisible(window) || std::wcscmp(className, L"#32770") != 0)
        return TRUE;
    wchar_t caption[256] = {};
    wchar_t text[1024] = {};
    GetWindowTextW(window, caption, 256);
    GetDlgItemTextW(window, 0xFFFF, text, 1024);
    std::printf("%s\t%s\n", Utf8(caption).c_str(), Utf8(text).c_str());
    return TRUE;
}

}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "boxes") == 0) {
        EnumWindows(PrintBox, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: probe.exe boxes\n");
    return 2;
}
