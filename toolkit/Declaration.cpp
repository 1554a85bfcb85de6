/*
 * Parses the text of an object declaration into a tree of DeclarationNode, and checks a
 * PropertyValue's kind for the tables that apply it. A recursive-descent Parser reads the text
 * once, keeping a position and a line counter; every fault throws EDeclarationError with the
 * current line. An object is "object Name: Class", then properties and nested objects, then "end".
 * A value is an int-range number, a string of quoted runs and #codes, a set of names, hex bytes in
 * braces, or a bare name. Expect and the As accessors throw EReadError when the stored kind does
 * not fit the one asked for.
 */
#include "toolkit/Declaration.h"

#include "toolkit/Exceptions.h"

#include <cctype>
#include <limits>

namespace toolkit {

namespace {

// Deep enough for any real form, shallow enough that hostile input cannot
// exhaust the stack.
constexpr int MaxNesting = 32;

bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// The dot makes a dotted property such as Picture.Data read as one name.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Writes one code point as one to four bytes. Example: 233 is below 0x800, so it becomes
// 0xC0|(233>>6) = 0xC3, then 0x80|(233&0x3F) = 0xA9.
void AppendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        // CharacterCode refuses codes above 0x10FFFF, so four bytes always suffice.
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    DeclarationNode Parse()
    {
        // Exactly one top-level object; anything after its end other than space fails.
        DeclarationNode root = ParseObject(0);
        SkipSpace();
        if (!AtEnd())
            Fail("text after the final end");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& fault) const { throw EDeclarationError(m_line, fault); }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Gives '\0' past the end, so callers can test the next character without a bounds check.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    bool PeekDigit() const { return std::isdigit(static_cast<unsigned char>(Peek())); }

    // Space between tokens means nothing, but counts the lines.
    void SkipSpace()
    {
        while (!AtEnd()) {
            char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                break;
            if (c == '\n')
                ++m_line;
            ++m_pos;
        }
    }

    // The name that starts at the next token, left unread; empty when the
    // next token is not a name.
    std::string_view PeekName()
    {
        // Space is skipped first, so m_pos is at the name's start, and callers consume the name by
        // adding its length.
        SkipSpace();
        std::size_t end = m_pos;
        if (IsIdentifierStart(Peek())) {
            while (end < m_text.size() && IsIdentifierChar(m_text[end]))
                ++end;
        }
        return m_text.substr(m_pos, end - m_pos);
    }

    std::string Identifier()
    {
        std::string_view name = PeekName();
        if (name.empty())
            Fail("a name was expected");
        m_pos += name.size();
        return std::string(name);
    }

    // Reads the keyword when it is the next name.
    bool Accept(std::string_view keyword)
    {
        // Compares whole names: "ending" does not match "end", because PeekName reads to the last
        // name character.
        if (PeekName() != keyword)
            return false;
        m_pos += keyword.size();
        return true;
    }

    void Expect(char c)
    {
        SkipSpace();
        if (Peek() != c)
            Fail(std::string("'") + c + "' was expected");
        ++m_pos;
    }

    DeclarationNode ParseObject(int depth)
    {
        // The top level is depth 0, so objects can nest 32 levels deep, counting the outermost.
        if (depth >= MaxNesting)
            Fail("objects nested too deeply");
        DeclarationNode node;
        // The keyword is read as an ordinary name, so any other name here fails.
        if (Identifier() != "object")
            Fail("'object' was expected");
        // Identifier skipped the space before the keyword, so this is the line of "object".
        node.Line = m_line;
        node.Name = Identifier();
        Expect(':');
        node.ClassName = Identifier();
        for (;;) {
            SkipSpace();
            if (AtEnd())
                Fail("'end' was expected");
            // "end" and "object" are taken as keywords before anything else, so neither can be a
            // property's name.
            if (Accept("end"))
                return node;
            if (PeekName() == "object")
                node.Children.push_back(ParseObject(depth + 1));
            else
                node.Properties.push_back(Property());
        }
    }

    PropertyEntry Property()
    {
        PropertyEntry entry;
        // ParseObject already skipped the space before calling, so this is the line of the
        // property's name.
        entry.Line = m_line;
        entry.Name = Identifier();
        Expect('=');
        entry.Value = Value();
        return entry;
    }

    PropertyValue Value()
    {
        SkipSpace();
        PropertyValue value;
        char c = Peek();
        // A sign or digit starts a number. A '#' starts a string, just as a quote does.
        if (c == '-' || c == '+' || PeekDigit()) {
            value.Type = PropertyValue::Kind::Integer;
            value.Integer = Integer();
        } else if (c == '\'' || c == '#') {
            value.Type = PropertyValue::Kind::String;
            value.Text = String();
        } else if (c == '[') {
            value.Type = PropertyValue::Kind::Set;
            value.Elements = Set();
        } else if (c == '{') {
            value.Type = PropertyValue::Kind::Binary;
            value.Binary = Binary();
        } else if (IsIdentifierStart(c)) {
            value.Type = PropertyValue::Kind::Identifier;
            value.Text = Identifier();
        } else {
            Fail("a value was expected");
        }
        return value;
    }

    long long Integer()
    {
        bool negative = Peek() == '-';
        if (Peek() == '-' || Peek() == '+')
            ++m_pos;
        if (!PeekDigit())
            Fail("a number was expected");
        unsigned long long magnitude = 0;
        while (PeekDigit()) {
            magnitude = magnitude * 10 + unsigned(Peek() - '0');
            // Checked after every digit, so the magnitude cannot overflow. INT_MAX+1 passes only
            // so that int's minimum parses: "-2147483648" is accepted, while "2147483648" fails
            // below.
            if (magnitude > (unsigned long long)std::numeric_limits<int>::max() + 1)
                Fail("number out of range");
            ++m_pos;
        }
        long long result = negative ? -(long long)magnitude : (long long)magnitude;
        if (result > std::numeric_limits<int>::max())
            Fail("number out of range");
        return result;
    }

    // Quoted runs and #code characters, joined by '+' across lines.
    std::string String()
    {
        std::string text;
        for (;;) {
            if (Peek() == '\'')
                QuotedRun(text);
            else
                CharacterCode(text);
            // Pieces with no space between them join directly, as in 'a'#10'b'. After space, only
            // a '+' carries the string on.
            if (Peek() == '\'' || Peek() == '#')
                continue;
            SkipSpace();
            if (Peek() != '+')
                return text;
            ++m_pos;
            SkipSpace();
            // A trailing '+' must be followed by another quoted run or #code.
            if (Peek() != '\'' && Peek() != '#')
                Fail("a string was expected after '+'");
        }
    }

    // 'it''s': a doubled quote stands for one.
    void QuotedRun(std::string& text)
    {
        ++m_pos;
        for (;;) {
            // Strings cannot cross lines: a newline or the end of the text before the closing
            // quote fails.
            if (AtEnd() || Peek() == '\n')
                Fail("string not closed");
            if (Peek() == '\'') {
                ++m_pos;
                // A single quote ends the run. For a doubled quote, the first is skipped here and
                // the second is appended below as ordinary text.
                if (Peek() != '\'')
                    return;
            }
            text += m_text[m_pos++];
        }
    }

    // #65325: one character by its code point, written out as UTF-8.
    void CharacterCode(std::string& text)
    {
        ++m_pos;
        if (!PeekDigit())
            Fail("a character code was expected");
        unsigned long code = 0;
        while (PeekDigit()) {
            code = code * 10 + unsigned(Peek() - '0');
            // Checked per digit, so AppendUtf8 never receives a code above 0x10FFFF.
            if (code > 0x10FFFF)
                Fail("character code out of range");
            ++m_pos;
        }
        AppendUtf8(text, code);
    }

    std::vector<std::string> Set()
    {
        std::vector<std::string> elements;
        ++m_pos;
        SkipSpace();
        // "[]" is the empty set. Otherwise names are comma-separated, and "[a,]" fails because a
        // name must follow every comma.
        if (Peek() == ']') {
            ++m_pos;
            return elements;
        }
        for (;;) {
            elements.push_back(Identifier());
            SkipSpace();
            if (Peek() == ']') {
                ++m_pos;
                return elements;
            }
            Expect(',');
        }
    }

    std::vector<std::uint8_t> Binary()
    {
        std::vector<std::uint8_t> bytes;
        ++m_pos;
        // pending holds the high digit of the byte being read, or -1 between bytes. Space may fall
        // inside a byte, so "{A F}" gives one byte, 0xAF.
        int pending = -1;
        for (;;) {
            SkipSpace();
            if (AtEnd())
                Fail("'}' was expected");
            char c = m_text[m_pos++];
            if (c == '}')
                break;
            int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'A' && c <= 'F')                            ? c - 'A' + 10
                : (c >= 'a' && c <= 'f')                            ? c - 'a' + 10
                                                                    : -1;
            if (digit < 0)
                Fail("a hexadecimal digit was expected");
            if (pending < 0) {
                pending = digit;
            } else {
                // Example: pending 0x0 and digit 0xA make the byte 0x0A.
                bytes.push_back(std::uint8_t(pending << 4 | digit));
                pending = -1;
            }
        }
        // A leftover high digit, as in "{ABC}", fails rather than being dropped.
        if (pending >= 0)
            Fail("binary data has an odd number of digits");
        return bytes;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
};

bool Fits(const PropertyValue& value, ValueKind kind)
{
    using Kind = PropertyValue::Kind;
    switch (kind) {
    case ValueKind::Integer:
        return value.Type == Kind::Integer;
    case ValueKind::Boolean:
        // Boolean is a bare name that is exactly True or False, case-sensitive; 'True' in quotes
        // is a string and does not fit.
        return value.Type == Kind::Identifier && (value.Text == "True" || value.Text == "False");
    case ValueKind::Identifier:
        return value.Type == Kind::Identifier;
    case ValueKind::String:
        return value.Type == Kind::String;
    case ValueKind::Set:
        return value.Type == Kind::Set;
    case ValueKind::Binary:
        return value.Type == Kind::Binary;
    case ValueKind::IntegerOrIdentifier:
        return value.Type == Kind::Integer || value.Type == Kind::Identifier;
    }
    // Reached only for a kind outside the enumerators.
    return false;
}

const char* ExpectedText(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Integer:
        return "a number";
    case ValueKind::Boolean:
        return "True or False";
    case ValueKind::String:
        return "a string";
    case ValueKind::Set:
        return "a set";
    case ValueKind::Binary:
        return "binary data";
    case ValueKind::Identifier:
    case ValueKind::IntegerOrIdentifier:
        break;
    }
    // Identifier and IntegerOrIdentifier share this text, so both report "a name".
    return "a name";
}

}

void PropertyValue::Expect(ValueKind kind) const
{
    // The message names the kind that was wanted, not the one found, and carries no line.
    if (!Fits(*this, kind))
        throw EReadError(std::string("Invalid property value: ") + ExpectedText(kind) + " expected");
}

long long PropertyValue::AsInteger() const
{
    Expect(ValueKind::Integer);
    return Integer;
}

bool PropertyValue::AsBoolean() const
{
    Expect(ValueKind::Boolean);
    // Expect has just refused anything but True or False, so any other text is never seen here.
    return Text == "True";
}

const std::string& PropertyValue::AsIdentifier() const
{
    Expect(ValueKind::Identifier);
    return Text;
}

const std::string& PropertyValue::AsString() const
{
    Expect(ValueKind::String);
    return Text;
}

const std::vector<std::string>& PropertyValue::AsSet() const
{
    Expect(ValueKind::Set);
    return Elements;
}

const std::vector<std::uint8_t>& PropertyValue::AsBinary() const
{
    Expect(ValueKind::Binary);
    return Binary;
}

DeclarationNode ParseDeclaration(std::string_view text)
{
    // A fresh parser for each call: position and line start over at the start of the text, and a
    // syntax fault throws EDeclarationError.
    return Parser(text).Parse();
}

}
