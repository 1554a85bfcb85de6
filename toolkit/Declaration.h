// A form's stored declaration, parsed from its text: a tree of objects, each
// with its properties in the order they were written. Reading the tree into
// live components is DeclarationReader's job.
#pragma once

#include "toolkit/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// A declaration that cannot be parsed or read. The message names the line;
// Line keeps it for code that needs it.
class EDeclarationError : public EReadError {
public:
    EDeclarationError(int line, const std::string& fault)
        : EReadError("Declaration line " + std::to_string(line) + ": " + fault)
        , Line(line)
    {
    }

    int Line;
};

// What a declared property accepts. Boolean is the name True or False;
// IntegerOrIdentifier takes a number or a name that stands for one (clWhite).
enum class ValueKind { Integer,
    Boolean,
    Identifier,
    String,
    Set,
    Binary,
    IntegerOrIdentifier };

struct PropertyValue {
    enum class Kind { Integer,
        Identifier,
        String,
        Set,
        Binary };

    Kind Type = Kind::Integer;
    long long Integer = 0;
    std::string Text;                  // an identifier's name or a string's UTF-8 text
    std::vector<std::string> Elements; // a set's identifiers
    std::vector<std::uint8_t> Binary;

    // Throws EReadError, naming what was expected, when the value is not of
    // that kind.
    void Expect(ValueKind kind) const;

    // Each throws EReadError when the value is of another kind.
    long long AsInteger() const;
    bool AsBoolean() const;
    const std::string& AsIdentifier() const;
    const std::string& AsString() const;
    const std::vector<std::string>& AsSet() const;
    const std::vector<std::uint8_t>& AsBinary() const;
};

struct PropertyEntry {
    std::string Name; // may be dotted: "Font.Name"
    PropertyValue Value;
    int Line = 0;
};

struct DeclarationNode {
    std::string Name;
    std::string ClassName;
    int Line = 0;
    std::vector<PropertyEntry> Properties;
    std::vector<DeclarationNode> Children;
};

// Parses "object Name: TClass ... end". Throws EDeclarationError at the first
// fault.
DeclarationNode ParseDeclaration(std::string_view text);

}
