/*
 * Parses declaration text into a tree of named nodes and checks its values, line numbers and
 * syntax errors. It then reads such trees onto a test form through the headless fixture.
 * ParseDeclaration is tested alone. CreateTestForm parses and reads together and turns any failure
 * into exactly one error box and no form. ReadDeclaration is also called directly, to check that
 * each fault keeps its line. The last test covers PropertyTable, where a derived table inherits
 * its base's rows and overrides some of them.
 */
#include "HeadlessFixture.h"

#include "toolkit/Declaration.h"
#include "toolkit/DeclarationReader.h"
#include "toolkit/Exceptions.h"

using namespace toolkit;

namespace {

// One property of each value kind: integer, negative integer, identifier, a string built from
// quotes, a character code and a '+' continuation, an empty set, a set, and hex data spread over
// several lines.
TEST(DeclarationParseTest, ReadsEveryKindOfValue)
{
    DeclarationNode root = ParseDeclaration(R"(object Form1: TForm1
  Left = 263
  Font.Height = -12
  BorderStyle = bsSingle
  Caption = 'it''s '#65325'#'
    + 'more'
  Font.Style = []
  BorderIcons = [biSystemMenu, biMinimize]
  Icon.Data = {
    00ff10
    Ab
  }
  object Timer1: TTimer
    Interval = 60
  end
end
)");
    EXPECT_EQ(root.Name, "Form1");
    EXPECT_EQ(root.ClassName, "TForm1");
    // Seven, because the nested object goes into Children, not Properties.
    ASSERT_EQ(root.Properties.size(), 7u);
    EXPECT_EQ(root.Properties[0].Value.AsInteger(), 263);
    EXPECT_EQ(root.Properties[1].Name, "Font.Height");
    EXPECT_EQ(root.Properties[1].Value.AsInteger(), -12);
    EXPECT_EQ(root.Properties[2].Value.AsIdentifier(), "bsSingle");
    // A doubled quote becomes one quote, #65325 becomes that character's UTF-8 bytes, a '#' inside
    // quotes stays literal, and "+ 'more'" on the next line is joined on.
    EXPECT_EQ(root.Properties[3].Value.AsString(), "it's \xEF\xBC\xAD#more");
    EXPECT_EQ(root.Properties[3].Line, 5);
    EXPECT_TRUE(root.Properties[4].Value.AsSet().empty());
    EXPECT_EQ(root.Properties[5].Value.AsSet(), (std::vector<std::string> { "biSystemMenu", "biMinimize" }));
    // Digits are read in pairs whatever their case or line breaks: "00ff10" and "Ab" give four
    // bytes.
    EXPECT_EQ(root.Properties[6].Value.AsBinary(), (std::vector<std::uint8_t> { 0x00, 0xFF, 0x10, 0xAB }));
    ASSERT_EQ(root.Children.size(), 1u);
    EXPECT_EQ(root.Children[0].Line, 13);
    EXPECT_EQ(root.Children[0].Properties[0].Line, 14);
}

struct BadText {
    const char* Name;
    std::string Text;
    const char* Expected; // the start of the message
};

void PrintTo(const BadText& text, std::ostream* out) { *out << text.Name; }

class MalformedDeclarationTest : public testing::TestWithParam<BadText> { };

// Each message must begin with the case's expected prefix and also with "Declaration line N:",
// where N is the error's own Line field, so text and field cannot disagree.
TEST_P(MalformedDeclarationTest, FailsNamingTheLine)
{
    try {
        ParseDeclaration(GetParam().Text);
        FAIL() << "parsed";
    } catch (const EDeclarationError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with(GetParam().Expected)) << error.what();
        EXPECT_TRUE(std::string(error.what()).starts_with("Declaration line " + std::to_string(error.Line) + ":"));
    }
}

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "object A: T\n";
    for (int i = 0; i < depth; ++i)
        text += "end\n";
    return text;
}

INSTANTIATE_TEST_SUITE_P(Texts, MalformedDeclarationTest,
    testing::Values(BadText { "Empty", "", "Declaration line 1: a name was expected" },
        BadText { "NoEnd", "object A: T\n  Left = 1\n", "Declaration line 3: 'end' was expected" },
        BadText { "OpenString", "object A: T\n  Caption = 'abc\nend", "Declaration line 2: string not closed" },
        BadText { "OddHex", "object A: T\n  D = {\n 0A1\n }\nend", "Declaration line 4: binary data has an odd" },
        BadText { "NotHex", "object A: T\n\n  D = { 0G }\nend", "Declaration line 3: a hexadecimal digit" },
        BadText { "NoColon", "object A T\nend", "Declaration line 1: ':' was expected" },
        BadText { "NoValue", "object A: T\n  Left = ;\nend", "Declaration line 2: a value was expected" },
        BadText { "HugeNumber", "object A: T\n  Left = 99999999999\nend", "Declaration line 2: number out of range" },
        BadText { "HugeCharacter", "object A: T\n  C = #1114112\nend", "Declaration line 2: character code out" },
        BadText { "TrailingText", "object A: T\nend\nend", "Declaration line 3: text after the final end" },
        BadText { "NothingAfterPlus", "object A: T\n  C = 'a' +\n\n  Left = 1\nend",
            "Declaration line 4: a string was expected after '+'" },
        BadText { "DeepInAChild",
            "object A: T\n  object B: T\n    C = 'a'\n      + 'b'\n    D = {\n 00\n }\n"
            "    object C: T\n      Left = ;\n    end\n  end\nend",
            "Declaration line 9: a value was expected" },
        BadText { "TooDeep", Nested(40), "Declaration line 33: objects nested too deeply" }),
    [](const testing::TestParamInfo<BadText>& info) { return info.param.Name; });

class DeclarationReaderTest : public HeadlessFixture { };

// Child objects bind to form fields of the same name, handlers bind by name, and FormCreate runs
// once, after reading.
TEST_F(DeclarationReaderTest, BindsComponentsAndHandlersInDeclarationOrder)
{
    TTestForm* form = CreateTestForm(R"(object TestForm: TTestForm
  ClientWidth = 16
  ClientHeight = 8
  OnCreate = FormCreate
  object Image1: TImage
    Left = 2
    Width = 4
    Height = 4
    Visible = False
    OnClick = Image1Click
  end
  object Timer1: TTimer
    Interval = 100
    OnTimer = Timer1Timer
  end
end
)");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Calls, (std::vector<std::string> { "FormCreate" }));
    ASSERT_NE(form->Image1, nullptr);
    EXPECT_EQ(form->Image1->Name, "Image1");
    EXPECT_EQ(form->Image1->Parent(), form);
    // Left 2, with Top left at 0, plus width and height 4, gives {2,0,6,4}, right and bottom
    // exclusive.
    EXPECT_EQ(form->Image1->BoundsRect(), (Rect { 2, 0, 6, 4 }));
    EXPECT_FALSE(form->Image1->Visible());
    EXPECT_EQ(form->Components(), (std::vector<TComponent*> { form->Image1, form->Timer1 }));
    EXPECT_EQ(form->Timer1->Interval(), 100u);
    // The declaration never sets Enabled, so this checks the timer's default.
    EXPECT_TRUE(form->Timer1->Enabled());
    form->Image1->Click();
    EXPECT_EQ(form->Calls.back(), "Image1Click");
    EXPECT_TRUE(Backend->ErrorBoxes.empty());
}

struct BadDeclaration {
    const char* Name;
    const char* Body; // inside "object TestForm: TTestForm" ... "end", from line 2
    const char* Expected;
};

void PrintTo(const BadDeclaration& declaration, std::ostream* out) { *out << declaration.Name; }

class UnreadableDeclarationTest : public HeadlessFixture, public testing::WithParamInterface<BadDeclaration> { };

TEST_P(UnreadableDeclarationTest, ShowsOneErrorNamingItsLineAndCreatesNoForm)
{
    TTestForm* form = CreateTestForm(std::string("object TestForm: TTestForm\n") + GetParam().Body + "end\n");
    EXPECT_EQ(form, nullptr);
    ASSERT_EQ(Backend->ErrorBoxes.size(), 1u);
    EXPECT_EQ(Backend->ErrorBoxes[0].Message, GetParam().Expected);
}

// UnknownClass fails on the class before the field name is checked. FieldOfAnotherClass has a
// field of that name, but of a different class. BaseClassValueKind reaches Visible through its
// base class's rows. The message of BadPictureData comes from the picture data itself. Each
// message ends in the full stop the error box adds.
INSTANTIATE_TEST_SUITE_P(Items, UnreadableDeclarationTest,
    testing::Values(
        BadDeclaration { "UnknownClass", "  ClientWidth = 8\n  object Image1: TPanel\n  end\n",
            "Declaration line 3: unknown class TPanel of Image1." },
        BadDeclaration { "UnknownField", "  object Image2: TImage\n  end\n",
            "Declaration line 2: no field named Image2 of class TImage." },
        BadDeclaration { "FieldOfAnotherClass", "  object Image1: TTimer\n  end\n",
            "Declaration line 2: no field named Image1 of class TTimer." },
        BadDeclaration { "UnknownProperty", "  object Image1: TImage\n    Stretch = True\n  end\n",
            "Declaration line 3: unknown property Image1.Stretch." },
        BadDeclaration { "UnknownHandler", "  OnCreate = FormShow\n",
            "Declaration line 2: no handler named FormShow for TestForm.OnCreate." },
        BadDeclaration { "UnknownEvent", "  object Timer1: TTimer\n    OnClick = Image1Click\n  end\n",
            "Declaration line 3: unknown event Timer1.OnClick." },
        BadDeclaration { "WrongValueKind", "\n  ClientWidth = 'wide'\n",
            "Declaration line 3: TestForm.ClientWidth: Invalid property value: a number expected." },
        BadDeclaration { "HugeClientArea", "  ClientWidth = 4097\n",
            "Declaration line 2: TestForm.ClientWidth: size out of range." },
        BadDeclaration { "UnknownIdentifier", "  BorderStyle = bsRound\n",
            "Declaration line 2: TestForm.BorderStyle: unknown border style bsRound." },
        BadDeclaration { "BaseClassValueKind", "  object Image1: TImage\n    Visible = 1\n  end\n",
            "Declaration line 3: Image1.Visible: Invalid property value: True or False expected." },
        BadDeclaration { "BadPictureData", "  object Image1: TImage\n    Picture.Data = {\n      03414243\n    }\n  end\n",
            "Declaration line 3: Image1.Picture.Data: Unknown picture class ABC." }),
    [](const testing::TestParamInfo<BadDeclaration>& info) { return info.param.Name; });

// Read without any box. Each fault must arrive as an EDeclarationError whose Line is its
// property's line: Enabled on 4, Color on 2, Tag on 3 after a blank line, and Picture.Data on 3,
// where its name is, not on the hex line.
TEST_F(DeclarationReaderTest, EveryFaultIsADeclarationErrorCarryingItsLine)
{
    struct Case {
        const char* Body; // from line 2
        int Line;
    };
    for (const Case& c : { Case { "  object Timer1: TTimer\n    Interval = 10\n    Enabled = 'no'\n  end\n", 4 },
             Case { "  Color = clMauve\n", 2 }, Case { "\n  Tag = 1\n", 3 },
             Case { "  object Image1: TImage\n    Picture.Data = {\n      03414243\n    }\n  end\n", 3 } }) {
        // Owner null; the form is built empty and filled only by ReadDeclaration.
        TTestForm form(nullptr);
        try {
            ReadDeclaration(form, "TTestForm", ParseDeclaration(std::string("object F: TTestForm\n") + c.Body + "end\n"));
            ADD_FAILURE() << c.Body;
        } catch (const EDeclarationError& error) {
            EXPECT_EQ(error.Line, c.Line) << error.what();
        }
    }
}

// Setters leave visible traces in these fields: Size receives an integer and Log collects what the
// Note setters append.
struct TBase {
    int Size = 0;
    std::string Log;
};
struct TDerived : TBase { };

TEST(PropertyTableTest, ADerivedTableKeepsItsBaseRowsAndReplacesThoseItRedeclares)
{
    using Value = const PropertyValue&;
    const PropertyTable<TBase> base {
        { "Size", ValueKind::Integer, [](TBase& object, Value value) { object.Size = int(value.Integer); } },
        { "Note", ValueKind::String, [](TBase& object, Value) { object.Log += "base "; } },
    };
    // The derived table starts from the base rows and adds its own; its Note row replaces the
    // base's.
    const PropertyTable<TDerived> derived(base,
        { { "Note", ValueKind::String, [](TDerived& object, Value value) { object.Log += value.Text; } } });
    // number sets only Integer and keeps its default type, which the Size row accepts, as the
    // first Apply shows.
    PropertyValue number, text;
    number.Integer = 7;
    text.Type = PropertyValue::Kind::String;
    text.Text = "own";

    TDerived object;
    EXPECT_TRUE(derived.Apply(object, "Size", number));
    EXPECT_EQ(object.Size, 7);
    EXPECT_TRUE(derived.Apply(object, "Note", text));
    // "own" and not "base own", so the base's Note setter never ran.
    EXPECT_EQ(object.Log, "own");
    // A name no row has gives false, not an exception.
    EXPECT_FALSE(derived.Apply(object, "Width", number));
    // A value of the wrong kind never reaches the setter.
    EXPECT_THROW(derived.Apply(object, "Size", text), EReadError);
    EXPECT_EQ(object.Size, 7);
}

}
