/*
 * Reads and writes JSON text and answers small questions about parsed values. Reading goes through
 * parse_strict, which puts the bytes through a chain of refusals and then lets Builder assemble
 * the value from the parser's events. Writing has two forms: dump_session indents over several
 * lines, while dump_line puts everything on one line through the recursive write_line. text_form
 * turns a single value into display text and falls back on dump_line for containers; both spell
 * real numbers with real_text. The lookup helpers treat a missing member as an ordinary case, not
 * an error.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace daza {

namespace {

void append_escaped(std::string& out, const std::string& s, bool ascii) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    char buf[16];
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // Decode one UTF-8 sequence; invalid bytes become U+FFFD.
        uint32_t cp = 0xFFFD;
        // A byte that starts no complete sequence is skipped alone, so decoding picks up again at
        // the next byte. A complete sequence with a forbidden value is skipped whole: C0 80
        // decodes to 0, below 0x80, and gives one U+FFFD for its two bytes.
        size_t len = 1;
        if ((c & 0xE0) == 0xC0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            // Five bits from the lead byte and six from the next: C3 A9 gives (3 << 6) | 0x29 =
            // 0xE9.
            cp = ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
            len = 2;
            if (cp < 0x80) cp = 0xFFFD;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            cp = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            len = 3;
            // Refuses overlong forms and the surrogate range, which UTF-8 may not encode.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80 &&
                   (p[i + 3] & 0xC0) == 0x80) {
            cp = ((c & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
        }
        if (!ascii) {
            // A genuine U+FFFD in the input decodes to the same value as a bad sequence; its bytes
            // EF BF BD tell the two apart.
            if (cp == 0xFFFD && !(len == 3 && p[i] == 0xEF && p[i + 1] == 0xBF && p[i + 2] == 0xBD)) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(reinterpret_cast<const char*>(p + i), len);
            }
        } else if (cp >= 0x10000) {
            uint32_t v = cp - 0x10000;
            std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
            out += buf;
        } else {
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
            out += buf;
        }
        i += len;
    }
    out += '"';
}

// Calls itself for each member and element, so the stack grows with the nesting of v. Members come
// out in the order the object holds them.
void write_line(std::string& out, const Json& v, bool ascii) {
    switch (v.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                append_escaped(out, it.key(), ascii);
                out += ": ";
                write_line(out, it.value(), ascii);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ", ";
                first = false;
                write_line(out, e, ascii);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            append_escaped(out, v.get_ref<const std::string&>(), ascii);
            break;
        case Json::value_t::number_float: {
            double d = v.get<double>();
            // JSON has no spelling for infinity or NaN, so these become null and do not survive a
            // round trip.
            out += std::isfinite(d) ? real_text(d) : std::string("null");
            break;
        }
        default:
            out += v.dump();
    }
}

// Accepts only well-formed UTF-8. Unlike append_escaped it repairs nothing: one bad byte refuses
// the whole text.
bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) { ++i; continue; }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end of the text; the test also keeps the loop below inside the
        // buffer.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Each length has a smallest value it may carry: C0 AF decodes to 0x2F, which fits in one
        // byte, and is refused as overlong.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

}  // namespace

std::string dump_session(const Json& v) {
    // The replace handler puts U+FFFD for invalid UTF-8, where the default one would throw.
    std::string s = v.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (char c : s) {
        // Only the line breaks of the indentation are met here; a newline inside a string has
        // already been written as a backslash and an n.
        if (c == '\n') out += "\r\n";
        else out += c;
    }
    return out;
}

std::string dump_line(const Json& v, bool ascii) {
    std::string out;
    write_line(out, v, ascii);
    return out;
}

namespace {

// One pass over a JSON text's brackets, strings skipped: whether it nests at most max_depth
// deep (stopping at the first bracket past it).
bool shallow_enough(std::string_view bytes, int max_depth) {
    // A negative limit counts as 0, which lets through a bare number or text but no bracket. With
    // a limit of 2, [[1]] passes and [[[1]]] stops at the third bracket.
    const std::size_t most = static_cast<std::size_t>(max_depth < 0 ? 0 : max_depth);
    std::size_t open = 0;
    bool in_text = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (in_text) {
            // The character after a backslash is passed over whatever it is, so \" does not end
            // the string and brackets inside it are not counted.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_text = false;
            continue;
        }
        switch (c) {
            case '"': in_text = true; break;
            case '[':
            case '{':
                if (open >= most) return false;
                ++open;
                break;
            case ']':
            case '}':
                // More closing than opening brackets is the parser's to refuse.
                if (open) --open;
                break;
            default: break;
        }
    }
    return true;
}

// Builds the value from the parser's events. Objects keep their members in the order read;
// a member is appended without looking among those before it (the map's own insert does,
// which made an object of n names cost n * n), and each object is checked for repeated
// names once, when it closes: a repeated name keeps its first place and its last value,
// as the map's own insert would have left it.
class Builder {
public:
    using Members = std::vector<std::pair<const std::string, Json>>;

    Json root;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
    bool string(std::string& v) { return put(Json(std::move(v))); }
    // JSON text has no binary values; returning false would stop the parse.
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) {
        Json* made = place(Json(Json::value_t::object));
        open_.push_back(made);
        return true;
    }
    bool key(std::string& name) {
        key_ = std::move(name);
        return true;
    }
    bool end_object() {
        // Runs while the object is still the innermost open one. Its nested containers are closed
        // by then, so moving its members leaves no pointer in open_ astray.
        one_of_each(members(*open_.back()));
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        Json* made = place(Json(Json::value_t::array));
        open_.push_back(made);
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    static Members& members(Json& obj) { return obj.get_ref<Json::object_t&>(); }

    bool put(Json v) {
        place(std::move(v));
        return true;
    }

    // The value's place: the root, the end of the open list, or the open object under the
    // last name read. A container stays where it is while its own members are read.
    Json* place(Json v) {
        if (open_.empty()) {
            root = std::move(v);
            return &root;
        }
        Json& at = *open_.back();
        if (at.is_array()) {
            // Growing the list may move its earlier elements, but those are already closed: open_
            // points only at the containers around the new value, and they stay put.
            at.get_ref<Json::array_t&>().push_back(std::move(v));
            return &at.get_ref<Json::array_t&>().back();
        }
        Members& m = members(at);
        // Uses up the name; the parser reports a new key before the next member's value.
        m.emplace_back(std::move(key_), std::move(v));
        return &m.back().second;
    }

    // Works through an index table: first[i] is the position where the name of member i was first
    // read. Without a repeat the members are left untouched.
    static void one_of_each(Members& m) {
        const std::size_t n = m.size();
        if (n < 2) return;
        // Where each name was first read; the names stay in place while they are looked at.
        std::vector<std::size_t> first(n);
        bool repeated = false;
        // Few names are compared pair by pair, which needs no hash table; 16 names take at most
        // 120 comparisons.
        if (n <= 16) {
            for (std::size_t i = 0; i < n; ++i) {
                first[i] = i;
                for (std::size_t j = 0; j < i; ++j)
                    if (m[j].first == m[i].first) {
                        first[i] = first[j];
                        repeated = true;
                        break;
                    }
            }
        } else {
            std::unordered_map<std::string_view, std::size_t> seen;
            seen.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                // emplace leaves an existing entry alone, so a repeated name gets back the
                // position of its first reading.
                const auto [at, fresh] = seen.emplace(m[i].first, i);
                first[i] = at->second;
                repeated = repeated || !fresh;
            }
        }
        if (!repeated) return;
        // For {"a":1,"b":2,"a":3} first is 0, 1, 0: a and b take slots 0 and 1, then the third
        // member overwrites slot 0, leaving {"a":3,"b":2}. A new list is built because the names
        // are const and members cannot be assigned over one another.
        Members kept;
        kept.reserve(n);
        std::vector<std::size_t> slot(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (first[i] == i) {
                slot[i] = kept.size();
                kept.emplace_back(m[i].first, std::move(m[i].second));
            } else {
                kept[slot[first[i]]].second = std::move(m[i].second);
            }
        }
        m.swap(kept);
    }

    // The containers being read, outermost first; the pointers lead into root and own nothing.
    std::vector<Json*> open_;
    std::string key_;
};

}  // namespace

bool nesting_within(std::string_view bytes, int max_depth) { return shallow_enough(bytes, max_depth); }

// Gives nullopt for whatever it refuses, without saying why. A parsed null is different: it is a
// filled optional holding a null value.
std::optional<Json> parse_strict(std::string_view bytes, int max_depth) {
    // The library's parser would skip a byte order mark, so it is refused before the parser sees
    // it.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        return std::nullopt;
    if (!valid_utf8(bytes)) return std::nullopt;
    // The parser takes a NUL byte for the end of the input and would accept a value with
    // anything after it. JSON has no place for a raw NUL (not even inside a text).
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    // Checked ahead of parsing, so no deep value is ever built; this also bounds the recursion of
    // write_line on the result.
    if (!shallow_enough(bytes, max_depth)) return std::nullopt;
    Builder built;
    // The last argument makes anything after the value an error. Errors reach Builder's
    // parse_error, which returns false instead of throwing; a number too large for a double, such
    // as 1e999, ends here too.
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &built, nlohmann::detail::input_format_t::json, true)) return std::nullopt;
    return std::move(built.root);
}

// Empty texts, empty containers, zero and null count as false. A text is judged by its length
// alone, so "0" and "false" are true.
bool truthy(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return false;
        case Json::value_t::boolean: return v.get<bool>();
        case Json::value_t::number_integer: return v.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
        case Json::value_t::number_float: return v.get<double>() != 0.0;
        case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !v.empty();
        default: return true;
    }
}

// Takes the result of member directly: a missing member is false.
bool truthy(const Json* v) { return v && truthy(*v); }

// Strict, unlike truthy: the number 1 is neither is_true nor is_false, and the same holds for
// null.
bool is_true(const Json& v) { return v.is_boolean() && v.get<bool>(); }
bool is_false(const Json& v) { return v.is_boolean() && !v.get<bool>(); }

// The pointer leads into obj and lasts only while obj is alive and unchanged. Null means no such
// member, or that obj is no object; a member holding JSON null gives a pointer.
const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(std::string(key));
    return it == obj.end() ? nullptr : &*it;
}

// The fallback also stands in for a member of another type, such as a number. An empty text is
// returned as it is.
std::string str_of(const Json& obj, std::string_view key, const std::string& fallback) {
    const Json* m = member(obj, key);
    return (m && m->is_string()) ? m->get<std::string>() : fallback;
}

// Writes the shortest digits that read back as the same double, with ".0" on whole numbers in
// plain notation so they still look real.
std::string real_text(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char b[64];
    // Without a precision, to_chars gives the shortest round-trip form: 123.45 comes as
    // 1.2345e+02, so ex is 2 and d is 12345.
    auto r = std::to_chars(b, b + sizeof b, x, std::chars_format::scientific);
    std::string s(b, r.ptr);
    bool neg = s[0] == '-';
    if (neg) s.erase(0, 1);
    auto e = s.find('e');
    int ex = std::atoi(s.c_str() + e + 1);
    std::string mant = s.substr(0, e), d;
    for (char c : mant)
        if (c != '.') d += c;
    std::string out;
    // Exponents from -4 to 15 are written plainly. 0.00012 has ex -4 and d 12, giving "0." + "000"
    // + "12"; 1500 has ex 3 and d 15, giving "15" + "00" + ".0"; 123.45 is split after its third
    // digit.
    if (x == 0 || (ex >= -4 && ex < 16)) {
        if (ex < 0) out = "0." + std::string(-ex - 1, '0') + d;
        else if (static_cast<int>(d.size()) <= ex + 1) out = d + std::string(ex + 1 - d.size(), '0') + ".0";
        else out = d.substr(0, ex + 1) + "." + d.substr(ex + 1);
    } else {
        // From 1e16 up and below 0.0001 the exponent stays, with at least two digits: 1e16 gives
        // 1e+16.
        std::string expo = s.substr(e + 1);  // like "+16" or "-05"
        char sign = expo[0];
        std::string digits = expo.substr(1);
        while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
        if (digits.size() < 2) digits = "0" + digits;
        out = mant + "e" + sign + digits;
    }
    return (neg ? "-" : "") + out;
}

// The capitalised words apply only to a value standing alone: true gives True, but [true] gives
// [true] through dump_line. Likewise a text is bare by itself and quoted inside a container.
std::string text_form(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string: return v.get<std::string>();
        case Json::value_t::boolean: return v.get<bool>() ? "True" : "False";
        case Json::value_t::null: return "None";
        case Json::value_t::number_float: return real_text(v.get<double>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return v.dump();
        default: return dump_line(v, false);
    }
}

}  // namespace daza
