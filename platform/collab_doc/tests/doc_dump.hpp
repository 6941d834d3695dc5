/*
 * Renders a map as one string, recursing into nested maps and writing out the contents of texts.
 * Object ids and hashes are left out, so equal strings speak for equal content and not for equal
 * history.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "collab_doc/document.hpp"

// A readable picture of everything reachable from an object, for comparing
// replicas: "{a=1, note=text("hi"), sub={...}}".
inline std::string dump(const collab_doc::Document& doc, const collab_doc::ObjId& obj = collab_doc::ROOT)
{
    std::string out = "{";
    bool first = true;
    const std::vector<std::string> keys = doc.keys(obj).value();
    for (const std::string& key : keys) {
        out += (first ? "" : ", ") + key + "=";
        first = false;
        // The outer value() unwraps the error result, the inner one the optional for an absent
        // key; a key just listed should have both.
        const collab_doc::Value value = doc.get(obj, key).value().value();
        // Quotes and the f suffix keep kinds apart: 1, 1.000000f and "1" differ.
        if (const auto* b = std::get_if<bool>(&value))
            out += *b ? "true" : "false";
        else if (const auto* i = std::get_if<std::int64_t>(&value))
            out += std::to_string(*i);
        else if (const auto* f = std::get_if<double>(&value))
            out += std::to_string(*f) + "f";
        else if (const auto* s = std::get_if<std::string>(&value))
            out += "\"" + *s + "\"";
        else if (const auto* o = std::get_if<collab_doc::ObjectRef>(&value))
            out += o->type == collab_doc::ObjType::Text ? "text(\"" + doc.text(o->id).value() + "\")" : dump(doc, o->id);
    }
    return out + "}";
}
