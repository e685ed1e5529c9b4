#pragma once

#include <gtest/gtest.h>

#include <string>

// The text with the line that begins with `key` (not its first line) replaced by `line`; a missing key
// fails the test that asked and leaves the text as it was.
inline std::string LineReplaced(std::string text, const std::string& key, const std::string& line)
{
    const std::size_t at = text.find("\n" + key);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no line begins with " << key;
        return text;
    }
    const std::size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, line);
}

// The text with the line that begins with `key` replaced by the key and `value`.
inline std::string WithLine(std::string text, const std::string& key, const std::string& value)
{
    return LineReplaced(std::move(text), key, key + " : " + value);
}
