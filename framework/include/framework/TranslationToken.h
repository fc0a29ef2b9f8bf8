#pragma once
// The parsed form of a translated string: literal text with embedded tokens
//   $(name)  a variable,  ${code}  a Lua snippet,  $[id]  another string of the
// same translation.
// The inner part of a token is parsed with the same syntax, so tokens nest; it
// ends at the first of its own closing characters that is not inside a nested
// token. There is no escape; a "$" not followed by "(", "{" or "[" is literal.
//
// A token tree is owned by its string entry; deleting a token deletes its
// children. Evaluation returns a reference that stays valid at least until 512
// further texts have been composed by the owner's manager: copy it at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Translation {

class Translation;
class Variables;

class Token {
public:
    enum Kind : int32_t { tkLiteral = 0, tkContainer = 1, tkVariable = 2, tkCode = 3, tkStringID = 4 };

    Token(Kind kind, Translation* owner) : m_kind(kind), m_owner(owner) {}
    virtual ~Token() = default;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    // The token's text with the variables of `variables` (then the manager's
    // global set). Never fails: unknown names and strings give marker texts.
    virtual const std::string& evaluate(const Variables& variables) const = 0;

    Kind kind() const { return m_kind; }
    Translation* getOwner() const { return m_owner; }

private:
    Kind m_kind;
    Translation* m_owner;  // not owned
};

class TokenLiteral : public Token {
public:
    TokenLiteral(Translation* owner, std::string text) : Token(tkLiteral, owner), m_text(std::move(text)) {}
    const std::string& evaluate(const Variables& variables) const override;
    const std::string& getText() const { return m_text; }

private:
    std::string m_text;
};

class TokenContainer : public Token {
public:
    TokenContainer(Translation* owner, std::vector<std::unique_ptr<Token>> children)
        : Token(tkContainer, owner), m_children(std::move(children)) {}
    // The children's texts joined, in a new slot of the result ring.
    const std::string& evaluate(const Variables& variables) const override;
    const std::vector<std::unique_ptr<Token>>& getChildren() const { return m_children; }

private:
    std::vector<std::unique_ptr<Token>> m_children;
};

// A token whose text comes from one inner token (a name, code or string ID).
class TokenWithInner : public Token {
public:
    TokenWithInner(Kind kind, Translation* owner, std::unique_ptr<Token> inner)
        : Token(kind, owner), m_inner(std::move(inner)) {}
    const Token& getInner() const { return *m_inner; }

protected:
    std::unique_ptr<Token> m_inner;
};

class TokenVariable : public TokenWithInner {
public:
    TokenVariable(Translation* owner, std::unique_ptr<Token> name) : TokenWithInner(tkVariable, owner, std::move(name)) {}
    // The value from the caller's set (with its parents), else from the global
    // set; "[UDV:" + name + "]" when neither has the name.
    const std::string& evaluate(const Variables& variables) const override;
};

class TokenCode : public TokenWithInner {
public:
    TokenCode(Translation* owner, std::unique_ptr<Token> code) : TokenWithInner(tkCode, owner, std::move(code)) {}
    // What the snippet returns, run by the manager's Lua host.
    const std::string& evaluate(const Variables& variables) const override;
};

class TokenStringID : public TokenWithInner {
public:
    TokenStringID(Translation* owner, std::unique_ptr<Token> id) : TokenWithInner(tkStringID, owner, std::move(id)) {}
    // The owner translation's lookup of the ID.
    const std::string& evaluate(const Variables& variables) const override;
};

// Tokens may nest this deep; a deeper text does not parse.
inline constexpr int kMaxTokenNesting = 64;

// Parses `text` from `start` up to `terminator` (0: the end of the text). On
// success `end` is the position of the terminator (the text's size for 0) and the
// result one token: an empty literal for an empty part, the single token, or a
// container. Null when the text ends before the terminator or nests too deep.
std::unique_ptr<Token> parseTokens(Translation* owner, std::string_view text, size_t start, char terminator,
                                   size_t& end);
// The whole text.
std::unique_ptr<Token> parseTokens(Translation* owner, std::string_view text);

// 1 for "$(", 2 for "${", 3 for "$[" at `position`, otherwise 0.
int32_t getTokenKind(std::string_view text, size_t position);

}  // namespace Translation
