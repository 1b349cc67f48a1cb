// Runs the lexer and parser over source text inside a fresh collected heap,
// and writes what they produce as compact text: token streams, parse trees,
// or the exception raised.
#pragma once

#include <cstddef>
#include <string>

#include "py/parse.h"

// A fresh heap and interned-string pools for each test.
class VmTest {
public:
    VmTest();
    ~VmTest();
};

// The outcome of running f: "ok" or "Type: message @line" (source name
// checked to be the expected one).
struct Raised {
    bool raised = false;
    std::string type;
    std::string text;
    size_t line = 0;
    std::string file;
    std::string str() const;
};

// Tokens as "KIND" or "KIND:text", space separated (NAME, STRING and the
// number and bytes kinds carry their text; string bytes outside printable
// ASCII are written \xNN).
std::string lex_tokens(const std::string &src, Raised *raised = nullptr);

// The tree as rule(child child ...); leaves: small ints in decimal, names
// bare, strings 's', tokens by their text, constant objects by kind.
std::string parse_tree(const std::string &src, qx_parse_input_kind_t kind, Raised *raised);
std::string parse_file(const std::string &src);  // "! Type: message @line" on error

std::string escape_bytes(const char *data, size_t len);
const char *token_name(unsigned kind);
