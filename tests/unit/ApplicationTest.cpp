#include "HeadlessFixture.h"

#include "toolkit/Exceptions.h"

#include <cstdlib>
#include <new>

using namespace toolkit;

namespace {

TEST(ApplicationTitleTest, IsTheFileNameCutAtTheFirstDotInLowerCaseAfterItsFirstLetter)
{
    struct Case {
        const char* Path;
        const char* Title;
    };
    for (const Case& c : { Case { "/usr/bin/whiteout", "whiteout" }, Case { "C:\\Games\\Glitch.Exe", "Glitch" },
             Case { "a.b.c", "a" }, Case { "/opt/X", "X" }, Case { "/opt/WhiteOUT", "Whiteout" },
             Case { "/opt/.hidden", "" } })
        EXPECT_EQ(ApplicationTitleFromPath(c.Path), c.Title) << c.Path;
}

// A file name is bytes: what is not UTF-8 in it shows as U+FFFD, not as another name.
TEST(ApplicationTitleTest, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    struct Case {
        const char* Path;
        const char* Title;
    };
    for (const Case& c : { Case { "/usr/games/white\xFFout", "white\uFFFDout" },
             Case { "/usr/games/caf\xC3", "caf\uFFFD" }, // Cut mid-character.
             Case { "/opt/\xE3\x81\x97\xE3\x82\x8D", "\u3057\u308D" },
             Case { "/opt/\xC0\xAFx", "\uFFFD\uFFFDx" },                   // An overlong "/".
             Case { "/opt/\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD" },           // A surrogate.
             Case { "/opt/\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD" }, // Beyond U+10FFFF.
             Case { "/opt/\xF0\x9F\x98\x80.exe", "\U0001F600" } })
        EXPECT_EQ(ApplicationTitleFromPath(c.Path), c.Title) << c.Path;
}

TEST(ErrorBoxTextTest, AppendsADotOnlyAfterCharactersThatSortAfterIt)
{
    struct Case {
        const char* Message;
        const char* Text;
    };
    for (const Case& c : { Case { "Disk full", "Disk full." }, Case { "Done.", "Done." }, Case { "Why?", "Why?." },
             Case { "Stop!", "Stop!" }, Case { "(a)", "(a)" }, Case { "a-", "a-" }, Case { "", "" },
             Case { "ファイル []\\sketch5421365.jpg は開けません", "ファイル []\\sketch5421365.jpg は開けません." },
             Case { "JPEG エラー #53", "JPEG エラー #53." } })
        EXPECT_EQ(ErrorBoxText(c.Message), c.Text) << c.Message;
}

const char* const TimerForm = R"(object TestForm: TTestForm
  ClientWidth = 10
  ClientHeight = 10
  Color = clWhite
  OnCreate = FormCreate
  object Timer1: TTimer
    Interval = 60
    OnTimer = Timer1Timer
  end
end
)";

class ApplicationTest : public HeadlessFixture { };

TEST_F(ApplicationTest, TitleComesFromTheExecutableAndLabelsErrorBoxes)
{
    EXPECT_EQ(Application->Title(), "whiteout");
    EXPECT_EQ(Backend->ApplicationTitle, "whiteout");
    Application->ShowException("boom");
    ASSERT_EQ(Backend->ErrorBoxes.size(), 1u);
    EXPECT_EQ(Backend->ErrorBoxes[0].Caption, "whiteout");
    EXPECT_EQ(Backend->ErrorBoxes[0].Message, "boom.");
}

TEST_F(ApplicationTest, AnExceptionInOnCreateIsShownOnceAndTheFormLivesOn)
{
    TTestForm::BehaviourFromCreation = [](const std::string& handler) {
        if (handler == "FormCreate")
            throw EFOpenError("ファイル x は開けません");
    };
    // The box is modal: timers keep ticking under it, on the hidden window.
    Backend->WhileErrorBox = [this] { Backend->Advance(200); };
    TTestForm* form = CreateTestForm(TimerForm);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(Backend->ErrorBoxes.size(), 1u);
    EXPECT_EQ(Backend->ErrorBoxes[0].Message, "ファイル x は開けません.");
    EXPECT_EQ(form->Calls, (std::vector<std::string> { "FormCreate", "Timer1Timer", "Timer1Timer", "Timer1Timer" }));
    EXPECT_FALSE(Backend->LastWindow()->Visible);
    Application->MainForm()->Show();
    EXPECT_TRUE(Backend->LastWindow()->Visible);
}

// Without a window nothing is shown, and the status says so, as where Qt
// cannot open the display. A declaration that cannot be read is another
// matter: its box was the program's output, and it ends normally.
//
// The process has no thread but this one, so the child is forked without
// executing the test program again, which qemu-user could not do here.
TEST_F(ApplicationTest, WithoutAMainWindowTheProgramEndsWithAFailure)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            Backend->WindowsUnavailable = true;
            CreateTestForm(TimerForm);
            Application->Run();
            std::exit(0);
        },
        testing::ExitedWithCode(EXIT_FAILURE), "");
    EXPECT_EXIT(
        {
            CreateTestForm("object TestForm: TTestForm\n  Bogus = \n");
            Application->Run();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationTest, AnExceptionInAHandlerIsShownOnceAndTheNextEventStillRuns)
{
    TTestForm* form = CreateTestForm(TimerForm);
    int ticks = 0;
    form->Behaviour = [&](const std::string& handler) {
        if (handler == "Timer1Timer" && ++ticks == 2)
            throw EFOpenError("ファイル x は開けません");
    };
    Backend->Advance(60 * 5);
    EXPECT_EQ(ticks, 5);
    ASSERT_EQ(Backend->ErrorBoxes.size(), 1u);
    EXPECT_EQ(Backend->ErrorBoxes[0].Message, "ファイル x は開けません.");
}

// The library's own text ("std::bad_alloc") means nothing to the user.
TEST_F(ApplicationTest, AFailedAllocationIsShownInTheToolkitsOwnWords)
{
    Application->Dispatch([] { throw std::bad_alloc(); });
    Application->Dispatch([] { throw std::bad_array_new_length(); });
    TTestForm::BehaviourFromCreation = [](const std::string& handler) {
        if (handler == "FormCreate")
            throw std::bad_alloc();
    };
    ASSERT_NE(CreateTestForm(TimerForm), nullptr);
    ASSERT_EQ(Backend->ErrorBoxes.size(), 3u);
    for (const auto& box : Backend->ErrorBoxes)
        EXPECT_EQ(box.Message, "メモリが不足しています.");
}

TEST_F(ApplicationTest, ClosingTheMainFormEndsTheLoopAndDestroysIt)
{
    TTestForm* form = CreateTestForm(TimerForm);
    HeadlessWindow* window = Backend->LastWindow();
    Application->MainForm()->Show();
    EXPECT_TRUE(window->Visible);
    window->RequestClose();
    EXPECT_TRUE(Backend->QuitRequested);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Application->MainForm(), form);
}

}
