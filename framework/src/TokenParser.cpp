/*
 * Parses text into a tree of tokens by recursive descent. Plain stretches become literals, and
 * each "$(", "${" or "$[" opens a token whose inside is parsed by a nested call up to the matching
 * closing bracket. A null result from any level makes the whole parse fail.
 */
#include "framework/TranslationToken.h"

namespace Translation {

namespace {

// The index in both strings is the token kind minus one, so their order must agree with the kind
// tests in parse.
constexpr char kOpening[] = "({[";
constexpr char kClosing[] = ")}]";

// `depth` counts the tokens around this part.
std::unique_ptr<Token> parse(Translation* owner, std::string_view text, size_t start, char terminator, int depth,
                             size_t& end) {
    // The terminator 0 stands for the end of the text.
    auto isTerminator = [&](size_t at) {
        return terminator == 0 ? at == text.size() : at < text.size() && text[at] == terminator;
    };
    std::vector<std::unique_ptr<Token>> tokens;
    if (isTerminator(start)) {
        end = start;
        return std::make_unique<TokenLiteral>(owner, std::string());
    }
    size_t literal = start;
    size_t position = start;
    for (;;) {
        // The text ran out before the terminator, so a token was left open.
        if (position >= text.size()) return nullptr;
        size_t next = position + 1;
        const int32_t kind = getTokenKind(text, position);
        if (kind != 0) {
            if (depth >= kMaxTokenNesting) return nullptr;
            if (literal < position)
                tokens.push_back(std::make_unique<TokenLiteral>(owner, std::string(text.substr(literal, position - literal))));
            size_t innerEnd = 0;
            std::unique_ptr<Token> inner = parse(owner, text, position + 2, kClosing[kind - 1], depth + 1, innerEnd);
            if (!inner) return nullptr;
            if (kind == 1) tokens.push_back(std::make_unique<TokenVariable>(owner, std::move(inner)));
            else if (kind == 2) tokens.push_back(std::make_unique<TokenCode>(owner, std::move(inner)));
            else tokens.push_back(std::make_unique<TokenStringID>(owner, std::move(inner)));
            // Resumes after the closing bracket. In "a$(b)c" the token starts at 1, its inside is
            // parsed from 3 and ends at 4, and the next literal begins at 5. Only openings with a
            // "$" nest: in "$(a(b))" the first ")" closes the token and the second is literal
            // text.
            literal = next = innerEnd + 1;
        }
        if (isTerminator(next)) {
            if (literal < next)
                tokens.push_back(std::make_unique<TokenLiteral>(owner, std::string(text.substr(literal, next - literal))));
            end = next;
            break;
        }
        position = next;
    }
    if (tokens.empty()) return std::make_unique<TokenLiteral>(owner, std::string());
    // A lone part is returned without a container around it.
    if (tokens.size() == 1) return std::move(tokens.front());
    return std::make_unique<TokenContainer>(owner, std::move(tokens));
}

}  // namespace

int32_t getTokenKind(std::string_view text, size_t position) {
    if (position + 1 >= text.size() || text[position] != '$') return 0;
    for (int32_t i = 0; i < 3; ++i)
        if (text[position + 1] == kOpening[i]) return i + 1;
    return 0;
}

std::unique_ptr<Token> parseTokens(Translation* owner, std::string_view text, size_t start, char terminator,
                                   size_t& end) {
    return parse(owner, text, start, terminator, 0, end);
}

std::unique_ptr<Token> parseTokens(Translation* owner, std::string_view text) {
    size_t end = 0;
    return parse(owner, text, 0, 0, 0, end);
}

}  // namespace Translation
