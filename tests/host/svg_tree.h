// A small reader of the SVG the heap map writes: elements, their attributes
// and their text, for checking the picture's structure rather than its
// pixels. It accepts well-formed XML without DTDs or CDATA and refuses
// anything else.
#pragma once

#include <map>
#include <string>
#include <vector>

struct SvgElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<SvgElement> children;
    std::string text;  // the character data directly inside, entities decoded

    // The attribute's value, or "" when it is absent.
    std::string Get(const std::string &attribute) const;
    bool HasClass(const std::string &word) const;
    // Every element below this one (at any depth) whose class has the word.
    std::vector<const SvgElement *> WithClass(const std::string &word) const;
};

// Parses a whole document into its root element; false, with the reason in
// `error`, when it is not well formed.
bool ParseSvg(const std::string &document, SvgElement &root, std::string &error);
