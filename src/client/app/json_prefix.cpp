/*
 * Tells whether bytes are a complete JSON object or array, the beginning of one, or neither,
 * without building any values. Each byte goes to step, which continues the open token or, when
 * none is open, lets between check it against m_expect. m_stack holds the open brackets; it
 * decides whether a comma leads to a key or a value and when the document is over. The first
 * refused byte settles the result, and no later byte is looked at.
 */
#include "json_prefix.h"

#include <cstring>
#include <vector>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Where the scan stands between tokens.
enum class expect {
    top,            // the document's first byte: '{' or '['
    value,          // after ':' or ',' in an array
    value_or_close, // after '['
    key,            // after ',' in an object
    key_or_close,   // after '{'
    colon,          // after a key
    comma_or_close, // after a value inside a container
    end,            // after the document: white space only
};

// Inside a token.
enum class token {
    none,
    string,      // key or value text
    escape,      // after a backslash
    unicode,     // inside \uXXXX
    minus,       // number: after '-'
    zero,        // number: a leading 0
    int_digits,  // number: integer digits
    dot,         // number: after '.'
    frac_digits, // number: fraction digits
    exp,         // number: after 'e'
    exp_sign,    // number: after the exponent's sign
    exp_digits,  // number: exponent digits
    literal,     // true, false or null
};

// Good for one run, since nothing resets the state afterwards.
class scanner
{
public:
    json_text_state run(const char *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            if (!step(data[i]))
                return json_text_state::invalid;
        }
        // Input that ends early is a prefix, and so is empty input: {"a":1 is a prefix, {"a":1} is
        // complete, and {"a":1}x was already refused in the loop.
        return m_expect == expect::end && m_token == token::none ? json_text_state::complete
                                                                 : json_text_state::prefix;
    }

private:
    bool step(char c)
    {
        switch (m_token) {
        case token::none:
            return between(c);
        case token::string:
            if (c == '"')
                return end_string();
            if (c == '\\')
                m_token = token::escape;
            // Other bytes, raw control bytes and any UTF-8 included, are
            // left to the parser that reads the whole text.
            return true;
        case token::escape:
            if (c == 'u') {
                m_token = token::unicode;
                m_hex = 0;
                return true;
            }
            m_token = token::string;
            // strchr also finds the terminating NUL of its list, so a zero byte after a backslash
            // has to be refused separately.
            return strchr("\"\\/bfnrt", c) != nullptr && c != '\0';
        case token::unicode:
            if (!is_hex(c))
                return false;
            if (++m_hex == 4)
                m_token = token::string;
            return true;
        case token::literal:
            if (c != m_literal[m_literal_at])
                return false;
            // A literal ends on its own last letter, without waiting for the next byte. In [truex]
            // the x is then refused by between, as neither a comma nor a bracket.
            if (m_literal[++m_literal_at] == '\0')
                return end_value();
            return true;
        default:
            return number(c);
        }
    }

    // A byte where no token is open.
    bool between(char c)
    {
        // White space counts only between tokens. In [1 2] the space ends the number, and the 2 is
        // refused where a comma or bracket is due.
        if (is_space(c))
            return true;
        switch (m_expect) {
        case expect::end:
            return false;
        case expect::top:
            // A bare number, string or literal is refused at the top, so every value sits inside a
            // container; end_value and the comma case rely on that.
            return c == '{' || c == '[' ? open(c) : false;
        case expect::colon:
            if (c != ':')
                return false;
            m_expect = expect::value;
            return true;
        case expect::key_or_close:
            if (c == '}')
                return close(c);
            // Only a fresh object may close here. After a comma the state is key, which takes no
            // '}', so {"a":1,} is refused.
            [[fallthrough]];
        case expect::key:
            if (c != '"')
                return false;
            m_token = token::string;
            m_in_key = true;
            return true;
        case expect::comma_or_close:
            if (c == ',') {
                // The stack cannot be empty here, because this state is set only while a container
                // is open.
                m_expect = m_stack.back() == '{' ? expect::key : expect::value;
                return true;
            }
            return c == '}' || c == ']' ? close(c) : false;
        case expect::value_or_close:
            if (c == ']')
                return close(c);
            // As with objects, ']' is taken only directly after '[', so [1,] is refused.
            [[fallthrough]];
        case expect::value:
            return start_value(c);
        }
        return false;
    }

    bool start_value(char c)
    {
        if (c == '{' || c == '[')
            return open(c);
        if (c == '"') {
            m_token = token::string;
            m_in_key = false;
            return true;
        }
        if (c == '-') {
            m_token = token::minus;
            return true;
        }
        if (is_digit(c)) {
            // A leading zero gets a state of its own that takes no further digit: in [01] the 1
            // ends the number and is then refused as the byte after it.
            m_token = c == '0' ? token::zero : token::int_digits;
            return true;
        }
        for (const char *word : {"true", "false", "null"}) {
            if (c == word[0]) {
                m_token = token::literal;
                m_literal = word;
                // The first letter is already matched, so comparison goes on from index 1.
                m_literal_at = 1;
                return true;
            }
        }
        return false;
    }

    // Takes one byte of a number. For -0.5e3 the states are minus, zero, dot, frac_digits, exp and
    // exp_digits; the byte after the 3 ends it.
    bool number(char c)
    {
        switch (m_token) {
        case token::minus:
            if (!is_digit(c))
                return false;
            m_token = c == '0' ? token::zero : token::int_digits;
            return true;
        case token::int_digits:
            if (is_digit(c))
                return true;
            // Once the digits stop, the same bytes may follow as after a lone zero.
            [[fallthrough]];
        case token::zero:
            if (c == '.') {
                m_token = token::dot;
                return true;
            }
            if (c == 'e' || c == 'E') {
                m_token = token::exp;
                return true;
            }
            return end_number(c);
        case token::dot:
            // A fraction needs at least one digit: [1.] is refused, while [1. is still a prefix.
            if (!is_digit(c))
                return false;
            m_token = token::frac_digits;
            return true;
        case token::frac_digits:
            if (is_digit(c))
                return true;
            if (c == 'e' || c == 'E') {
                m_token = token::exp;
                return true;
            }
            return end_number(c);
        case token::exp:
            if (c == '+' || c == '-') {
                m_token = token::exp_sign;
                return true;
            }
            // The sign is optional, but a digit must follow either way.
            [[fallthrough]];
        case token::exp_sign:
            if (!is_digit(c))
                return false;
            m_token = token::exp_digits;
            return true;
        case token::exp_digits:
            if (is_digit(c))
                return true;
            return end_number(c);
        default:
            return false;
        }
    }

    // A number ends at the first byte that cannot continue it; that byte
    // then counts as the one after the value.
    bool end_number(char c) { return end_value() && between(c); }

    bool end_string()
    {
        // Keys and values share the string states; m_in_key, set at the opening quote, tells
        // whether a colon or a comma comes next.
        if (m_in_key) {
            m_token = token::none;
            m_expect = expect::colon;
            return true;
        }
        return end_value();
    }

    bool end_value()
    {
        m_token = token::none;
        m_expect = expect::comma_or_close;
        return true;
    }

    bool open(char c)
    {
        // kJsonMaxDepth containers may be open at once; one more makes the text invalid rather
        // than a prefix.
        if (int(m_stack.size()) >= kJsonMaxDepth)
            return false;
        m_stack.push_back(c);
        m_expect = c == '{' ? expect::key_or_close : expect::value_or_close;
        return true;
    }

    bool close(char c)
    {
        // The bracket must match the innermost open one, so [} is refused.
        if (m_stack.empty() || m_stack.back() != (c == '}' ? '{' : '['))
            return false;
        m_stack.pop_back();
        // In [[1]] the first ']' leaves one container open, so a comma may follow; the second
        // empties the stack and only white space may.
        m_expect = m_stack.empty() ? expect::end : expect::comma_or_close;
        return true;
    }

    std::vector<char> m_stack;
    expect m_expect = expect::top;
    token m_token = token::none;
    bool m_in_key = false;
    int m_hex = 0;
    const char *m_literal = "";
    int m_literal_at = 0;
};

} // namespace

json_text_state scan_json_text(const char *data, size_t size)
{
    // A new scanner reads from the first byte on each call, so callers pass the whole text
    // gathered so far, not just the newest piece.
    return scanner().run(data, size);
}
