// JSON strings out, and a small reader of a robot's answer: one object whose
// top-level numbers and strings are kept, nested values checked and skipped.
#include "notice/chat_json.h"

#include <charconv>

#include "platform/utf.h"

namespace morvane {

namespace {

constexpr char kHex[] = "0123456789abcdef";
// Answers nest a few levels at most; deeper is not an answer of ours.
constexpr int kMaxDepth = 32;

void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<std::map<std::string, JsonScalar>> Object() {
        std::map<std::string, JsonScalar> members;
        SkipBlanks();
        if (!Take('{')) return std::nullopt;
        SkipBlanks();
        if (!Take('}')) {
            for (;;) {
                SkipBlanks();
                std::string name;
                if (!String(&name)) return std::nullopt;
                SkipBlanks();
                if (!Take(':')) return std::nullopt;
                SkipBlanks();
                JsonScalar value;
                if (!Value(1, &value)) return std::nullopt;
                members.emplace(std::move(name), std::move(value));
                SkipBlanks();
                if (Take('}')) break;
                if (!Take(',')) return std::nullopt;
            }
        }
        SkipBlanks();
        if (pos_ != text_.size()) return std::nullopt;
        return members;
    }

private:
    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool TakeWord(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    void SkipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // A value; a whole number or a string is kept in `scalar` when given.
    bool Value(int depth, JsonScalar* scalar) {
        if (depth > kMaxDepth || pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        if (c == '"') {
            std::string text;
            if (!String(&text)) return false;
            if (scalar != nullptr) scalar->text = std::move(text);
            return true;
        }
        if (c == '{' || c == '[') return Nested(depth);
        if (c == '-' || (c >= '0' && c <= '9')) return Number(scalar);
        return TakeWord("true") || TakeWord("false") || TakeWord("null");
    }

    bool Nested(int depth) {
        const char close = text_[pos_] == '{' ? '}' : ']';
        ++pos_;
        SkipBlanks();
        if (Take(close)) return true;
        for (;;) {
            SkipBlanks();
            if (close == '}') {
                if (!String(nullptr)) return false;
                SkipBlanks();
                if (!Take(':')) return false;
                SkipBlanks();
            }
            if (!Value(depth + 1, nullptr)) return false;
            SkipBlanks();
            if (Take(close)) return true;
            if (!Take(',')) return false;
        }
    }

    bool Digits() {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        return pos_ > start;
    }

    bool Number(JsonScalar* scalar) {
        const size_t start = pos_;
        Take('-');
        if (!Digits()) return false;
        bool whole = true;
        if (Take('.')) {
            whole = false;
            if (!Digits()) return false;
        }
        if (Take('e') || Take('E')) {
            whole = false;
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        if (whole && scalar != nullptr) {
            int64_t value = 0;
            const char* first = text_.data() + start;
            const char* last = text_.data() + pos_;
            const auto result = std::from_chars(first, last, value);
            if (result.ec == std::errc() && result.ptr == last) scalar->number = value;
        }
        return true;
    }

    bool Hex4(char32_t& value) {
        if (text_.size() - pos_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(text_[pos_++]);
            if (digit < 0) return false;
            value = (value << 4) | static_cast<char32_t>(digit);
        }
        return true;
    }

    // A string with its escapes decoded into `out` (when given); a lone
    // surrogate becomes U+FFFD.
    bool String(std::string* out) {
        if (!Take('"')) return false;
        std::string decoded;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                if (out != nullptr) *out = IsValidUtf8(decoded) ? decoded : Utf16ToUtf8(Utf8ToUtf16(decoded));
                return true;
            }
            if (c != '\\') {
                decoded += c;
                continue;
            }
            if (pos_ >= text_.size()) return false;
            const char e = text_[pos_++];
            switch (e) {
                case '"': decoded += '"'; break;
                case '\\': decoded += '\\'; break;
                case '/': decoded += '/'; break;
                case 'b': decoded += '\b'; break;
                case 'f': decoded += '\f'; break;
                case 'n': decoded += '\n'; break;
                case 'r': decoded += '\r'; break;
                case 't': decoded += '\t'; break;
                case 'u': {
                    char32_t cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
                        const size_t back = pos_;
                        pos_ += 2;
                        char32_t low = 0;
                        if (!Hex4(low)) return false;
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            pos_ = back;  // the next escape stands on its own
                        }
                    }
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                    AppendUtf8(decoded, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    if (IsValidUtf8(text)) {
        AppendEscaped(out, text);
    } else {
        AppendEscaped(out, Utf16ToUtf8(Utf8ToUtf16(text)));
    }
    out += '"';
    return out;
}

size_t JsonEscapedSize(std::string_view text) { return JsonString(text).size() - 2; }

std::optional<std::map<std::string, JsonScalar>> ReadJsonMembers(std::string_view json) {
    return Reader(json).Object();
}

}  // namespace morvane
