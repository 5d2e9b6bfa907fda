#include "json_grammar.h"

#include "base/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zarilon::fuzz {
namespace {

constexpr int max_depth = 2000;

void append_utf8(std::string& out, std::uint32_t cp) {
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

class Recogniser {
 public:
  explicit Recogniser(std::string_view text) : text_(text) {}

  JsonRecognition run() {
    JsonRecognition result;
    skip_ws();
    result.is_object = peek() == '{';
    bool ok = value(0, result.is_object ? &result.top_level_keys : nullptr);
    skip_ws();
    result.nesting = nesting_;
    if (too_deep_) result.verdict = JsonVerdict::too_deep;
    else result.verdict = ok && pos_ == text_.size() ? JsonVerdict::valid : JsonVerdict::invalid;
    return result;
  }

 private:
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  bool eat(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++pos_;
    return true;
  }
  // ws = *( %x20 / %x09 / %x0A / %x0D )
  void skip_ws() {
    while (peek() == 0x20 || peek() == 0x09 || peek() == 0x0A || peek() == 0x0D) ++pos_;
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // value = false / null / true / object / array / number / string
  bool value(int depth, std::vector<std::string>* keys) {
    if (depth > max_depth) {
      too_deep_ = true;
      return false;
    }
    switch (peek()) {
      case '{': return object(depth, keys);
      case '[': return array(depth);
      case '"': return string(nullptr);
      case 'f': return literal("false");
      case 'n': return literal("null");
      case 't': return literal("true");
      default: return number();
    }
  }

  // object = begin-object [ member *( value-separator member ) ] end-object
  // member = string name-separator value
  bool object(int depth, std::vector<std::string>* keys) {
    opened(depth);
    eat('{');
    skip_ws();
    if (eat('}')) return true;
    for (;;) {
      std::string name;
      if (!string(&name)) return false;
      if (keys) keys->push_back(std::move(name));
      skip_ws();
      if (!eat(':')) return false;
      skip_ws();
      if (!value(depth + 1, nullptr)) return false;
      skip_ws();
      if (eat('}')) return true;
      if (!eat(',')) return false;
      skip_ws();
    }
  }

  // array = begin-array [ value *( value-separator value ) ] end-array
  bool array(int depth) {
    opened(depth);
    eat('[');
    skip_ws();
    if (eat(']')) return true;
    for (;;) {
      if (!value(depth + 1, nullptr)) return false;
      skip_ws();
      if (eat(']')) return true;
      if (!eat(',')) return false;
      skip_ws();
    }
  }

  void opened(int depth) { nesting_ = std::max(nesting_, static_cast<std::size_t>(depth) + 1); }

  bool digits(bool at_least_one) {
    std::size_t start = pos_;
    while (peek() >= '0' && peek() <= '9') ++pos_;
    return !at_least_one || pos_ > start;
  }

  // number = [ minus ] int [ frac ] [ exp ]
  // int = zero / ( digit1-9 *DIGIT ); frac = "." 1*DIGIT; exp = e [ minus / plus ] 1*DIGIT
  bool number() {
    std::size_t start = pos_;
    eat('-');
    if (eat('0')) {
    } else if (peek() >= '1' && peek() <= '9') {
      digits(true);
    } else {
      return false;
    }
    if (eat('.') && !digits(true)) return false;
    if (eat('e') || eat('E')) {
      if (!eat('-')) eat('+');
      if (!digits(true)) return false;
    }
    std::string token(text_.substr(start, pos_ - start));
    return std::isfinite(std::strtod(token.c_str(), nullptr));
  }

  bool hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int c = peek();
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      out = out * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return true;
  }

  // One well-formed UTF-8 sequence (RFC 3629 §4) of a character at or above U+0020.
  bool utf8_char(std::string& out) {
    auto byte = [&](std::size_t at) { return at < text_.size() ? static_cast<unsigned char>(text_[at]) : 0x100u; };
    unsigned lead = byte(pos_);
    std::size_t length;
    unsigned low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return false;
    for (std::size_t i = 1; i < length; ++i) {
      unsigned b = byte(pos_ + i);
      unsigned lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
      if (b < lo || b > hi) return false;
    }
    out.append(text_.substr(pos_, length));
    pos_ += length;
    return true;
  }

  // string = quotation-mark *char quotation-mark
  // unescaped = %x20-21 / %x23-5B / %x5D-10FFFF; escape: \" \\ \/ \b \f \n \r \t \uXXXX
  bool string(std::string* decoded) {
    if (!eat('"')) return false;
    std::string out;
    for (;;) {
      int c = peek();
      if (c < 0) return false;
      if (c == '"') {
        ++pos_;
        if (decoded) *decoded = std::move(out);
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        if (!utf8_char(out)) return false;
        continue;
      }
      ++pos_;
      switch (peek()) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          ++pos_;
          std::uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low;
            if (!eat('\\') || !eat('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          continue;
        }
        default: return false;
      }
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool too_deep_ = false;
  std::size_t nesting_ = 0;
};

}  // namespace

JsonRecognition recognise_json_text(std::string_view text) { return Recogniser(text).run(); }

bool readable_by_program(const JsonRecognition& recognition) {
  return recognition.verdict == JsonVerdict::valid && recognition.nesting <= MAX_JSON_DEPTH;
}

}  // namespace zarilon::fuzz
