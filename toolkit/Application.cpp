#include "toolkit/Application.h"

#include "toolkit/Controls.h"
#include "toolkit/Exceptions.h"
#include "toolkit/Text.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace toolkit {

namespace {
TApplication TheApplication;
}

TApplication* const Application = &TheApplication;

namespace {

// The length of the well-formed UTF-8 character at text[at], or 0.
std::size_t CharacterLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // The range of the second byte.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // No overlong forms,
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates.
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

std::string ValidUtf8(const std::string& bytes)
{
    std::string text;
    for (std::size_t at = 0; at < bytes.size();) {
        if (const std::size_t length = CharacterLength(bytes, at)) {
            text.append(bytes, at, length);
            at += length;
        } else {
            text += "\xEF\xBF\xBD"; // U+FFFD, one for each byte that starts nothing whole.
            ++at;
        }
    }
    return text;
}

std::string ApplicationTitleFromPath(const std::string& executablePath)
{
    // File names are already in the system's own character set here, so the
    // conversion from the console's code page has nothing to do.
    std::size_t slash = executablePath.find_last_of("/\\");
    std::string title = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
    title = title.substr(0, title.find('.'));
    // A file name is bytes; a title is text, whatever those bytes are.
    return ValidUtf8(title.empty() ? title : title.front() + AsciiLowered(title.substr(1)));
}

std::string ErrorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

void TApplication::Initialize(std::unique_ptr<Backend> backend)
{
    m_backend = std::move(backend);
    m_terminated = false;
    m_title = ApplicationTitleFromPath(m_backend->ExecutablePath());
    RegisterStandardComponents();

    TIcon icon;
    std::span<const std::uint8_t> mainIcon = FindResourceData("MAINICON");
    if (!mainIcon.empty())
        icon.LoadFromBytes(Bytes(mainIcon.begin(), mainIcon.end()));
    m_backend->SetApplicationIdentity(m_title, icon.Image());
    m_backend->SetDisplayLostHandler([this] { DisplayLost(); });
}

std::string TApplication::FindResourceText(const std::string& className)
{
    std::string name = className;
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::toupper(c)); });
    std::span<const std::uint8_t> data = FindResourceData(name);
    if (data.empty())
        throw EReadError("Resource " + name + " not found");
    return std::string(data.begin(), data.end());
}

void TApplication::Run()
{
    if (!m_terminated && m_mainForm) {
        m_mainForm->Show();
        m_backend->Run();
    }
    Shutdown();
    // As where the display cannot be opened at all: nothing was shown, and
    // whoever started the program learns so from its status.
    if (std::exchange(m_mainWindowFailed, false))
        std::exit(EXIT_FAILURE);
}

void TApplication::Discard(TForm* form)
{
    m_forms.erase(std::remove(m_forms.begin(), m_forms.end(), form), m_forms.end());
    if (m_mainForm == form)
        m_mainForm = nullptr;
    delete form;
}

void TApplication::Terminate()
{
    m_terminated = true;
    if (m_backend)
        m_backend->Quit();
}

void TApplication::Shutdown()
{
    DestroyForms();
    m_backend.reset();
    m_terminated = false;
}

void TApplication::DestroyForms()
{
    while (!m_forms.empty()) {
        TForm* form = m_forms.back();
        form->BeforeDestruction();
        m_forms.pop_back();
        if (m_mainForm == form)
            m_mainForm = nullptr;
        delete form;
    }
}

void TApplication::DisplayLost()
{
    // The backend ends the process when this returns, from wherever its loop
    // was: the forms go now, so that their OnDestroy still runs, but the
    // backend stays, since its loop is still on the stack.
    m_terminated = true;
    DestroyForms();
}

void TApplication::ShowException(const std::string& message)
{
    m_backend->ShowErrorBox(m_title, ErrorBoxText(message));
}

void TApplication::PresentChanges()
{
    for (TForm* form : m_forms)
        form->PresentChanges();
}

Backend& TApplication::TheBackend()
{
    if (!m_backend)
        throw Exception("The application is not initialised");
    return *m_backend;
}

}
