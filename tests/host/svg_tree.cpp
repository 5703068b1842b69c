/*
 * Parses a small, strict subset of XML into a tree of SvgElement and finds elements in it by class
 * word. The parser is recursive descent over one string: its methods share a cursor, each moving
 * it past what it has read, and the first failure is passed up as false. The searches then walk
 * the finished tree and return pointers into it.
 */
#include "svg_tree.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// Keeps a reference to the text, so the text must outlive the parser. The cursor at_ never passes
// the text's size.
class Parser {
  public:
    explicit Parser(const std::string &text) : text_(text) {}

    // Exactly one root element is accepted. For "<a/>x" the root ends at byte 4 while the size is
    // 5, so the error is "text after the root element at byte 4".
    bool Document(SvgElement &root, std::string &error) {
        SkipMisc();
        if (!Element(root)) {
            error = error_ + " at byte " + std::to_string(at_);
            return false;
        }
        SkipMisc();
        if (at_ != text_.size()) {
            error = "text after the root element at byte " + std::to_string(at_);
            return false;
        }
        return true;
    }

  private:
    // Keeps only the first reason, and returns false so that callers can return its result
    // directly.
    bool Fail(const std::string &why) {
        if (error_.empty()) error_ = why;
        return false;
    }

    bool StartsWith(const char *what) const { return text_.compare(at_, std::char_traits<char>::length(what), what) == 0; }

    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }

    // Blanks, the XML declaration and comments.
    void SkipMisc() {
        for (;;) {
            SkipBlanks();
            const char *close = StartsWith("<?") ? "?>" : StartsWith("<!--") ? "-->" : nullptr;
            if (close == nullptr) return;
            // An unclosed comment or declaration moves the cursor to the end of the text, where
            // the caller then fails for want of an element or a closing tag.
            size_t end = text_.find(close, at_);
            at_ = end == std::string::npos ? text_.size() : end + std::char_traits<char>::length(close);
        }
    }

    bool Name(std::string &name) {
        size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '-' ||
                                      text_[at_] == ':' || text_[at_] == '_' || text_[at_] == '.'))
            ++at_;
        name = text_.substr(start, at_ - start);
        return !name.empty() || Fail("a name was expected");
    }

    // Appends to out rather than replacing it, so Element can call it once for each run of text
    // between tags.
    bool Decoded(const std::string &raw, std::string &out) {
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '<') return Fail("a < inside text or a value");
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            size_t semicolon = raw.find(';', i);
            if (semicolon == std::string::npos) return Fail("an entity without its ;");
            // Besides the five named entities only hexadecimal references are known: "&#x41;"
            // leaves "#x41", read in base 16 as 65, 'A'. A decimal "&#65;" is an unknown entity.
            std::string entity = raw.substr(i + 1, semicolon - i - 1);
            if (entity == "amp") out += '&';
            else if (entity == "lt") out += '<';
            else if (entity == "gt") out += '>';
            else if (entity == "quot") out += '"';
            else if (entity == "apos") out += '\'';
            else if (entity.size() > 2 && entity[0] == '#' && entity[1] == 'x')
                out += static_cast<char>(std::strtoul(entity.c_str() + 2, nullptr, 16));
            else return Fail("an unknown entity &" + entity + ";");
            i = semicolon;
        }
        return true;
    }

    bool Attributes(SvgElement &element) {
        for (;;) {
            SkipBlanks();
            if (at_ >= text_.size()) return Fail("the document ends inside a tag");
            // The closing character is left unread, because Element tells "/>" from ">" by it.
            if (text_[at_] == '>' || text_[at_] == '/') return true;
            std::string name, value;
            if (!Name(name)) return false;
            SkipBlanks();
            if (at_ >= text_.size() || text_[at_] != '=') return Fail("an attribute without =");
            ++at_;
            SkipBlanks();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return Fail("an unquoted value");
            // The value runs to the next quote of the same kind, so the other kind may stand
            // inside it.
            char quote = text_[at_++];
            size_t end = text_.find(quote, at_);
            if (end == std::string::npos) return Fail("a value without its closing quote");
            if (!Decoded(text_.substr(at_, end - at_), value)) return false;
            at_ = end + 1;
            // emplace does not overwrite an existing entry; its false result reveals the
            // duplicate.
            if (!element.attributes.emplace(name, value).second) return Fail("attribute " + name + " given twice");
        }
    }

    // Calls itself for each child, so the call depth follows the nesting. Text around children is
    // joined: "<p>a<b/>c</p>" gives p the text "ac".
    bool Element(SvgElement &element) {
        if (!StartsWith("<")) return Fail("an element was expected");
        ++at_;
        if (!Name(element.name) || !Attributes(element)) return false;
        if (StartsWith("/>")) {
            at_ += 2;
            return true;
        }
        ++at_;  // '>'
        for (;;) {
            size_t next = text_.find('<', at_);
            if (next == std::string::npos) return Fail("<" + element.name + "> is never closed");
            if (!Decoded(text_.substr(at_, next - at_), element.text)) return false;
            at_ = next;
            if (StartsWith("<!--")) {
                // Blanks after the comment are skipped as well and do not reach the text:
                // "a<!--x--> b" yields "ab".
                SkipMisc();
                continue;
            }
            if (StartsWith("</")) {
                at_ += 2;
                std::string name;
                if (!Name(name)) return false;
                if (name != element.name) return Fail("<" + element.name + "> is closed by </" + name + ">");
                SkipBlanks();
                if (!StartsWith(">")) return Fail("a closing tag without >");
                ++at_;
                return true;
            }
            // The child is filled in place. The reference stays valid because the recursion adds
            // only to the child's own list, not to this one.
            element.children.emplace_back();
            if (!Element(element.children.back())) return false;
        }
    }

    const std::string &text_;
    size_t at_ = 0;
    std::string error_;
};

// Visits the tree in document order and looks below matching elements too. The starting element
// itself is not tested.
void Collect(const SvgElement &element, const std::string &word, std::vector<const SvgElement *> &found) {
    for (const SvgElement &child : element.children) {
        if (child.HasClass(word)) found.push_back(&child);
        Collect(child, word, found);
    }
}

}  // namespace

// A missing attribute and an empty one both give "".
std::string SvgElement::Get(const std::string &attribute) const {
    auto found = attributes.find(attribute);
    return found == attributes.end() ? std::string() : found->second;
}

// Compares whole words, so "segment" does not match the class "segment-header".
bool SvgElement::HasClass(const std::string &word) const {
    std::istringstream words(Get("class"));
    std::string each;
    while (words >> each)
        if (each == word) return true;
    return false;
}

// The pointers lead into this tree and hold only while it is neither changed nor destroyed.
std::vector<const SvgElement *> SvgElement::WithClass(const std::string &word) const {
    std::vector<const SvgElement *> found;
    Collect(*this, word, found);
    return found;
}

// Expects a fresh root, since text and children are added to what it already holds. On failure
// root may hold a partial tree; error is set only then.
bool ParseSvg(const std::string &document, SvgElement &root, std::string &error) {
    return Parser(document).Document(root, error);
}
