// UTF-8 inputs and the UTF-16 the Windows conversion (code page 65001, no
// flags) gives for them; shared by the portable test and the one that asks the
// real Windows function.
#pragma once

#include <string>

namespace morvane::test {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    const char16_t* wine8 = nullptr;  // what Wine 8's MultiByteToWideChar gives, where it differs
};

inline const Utf8Case kUtf8Cases[] = {
    {"ascii", "CF", u"CF"},
    {"empty", "", u""},
    {"two-byte", "\xC3\xA9", u"\u00E9"},
    {"chinese", "\xE7\x94\xB5\xE4\xBF\xA1", u"\u7535\u4FE1"},
    {"astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"largest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"lone continuation", "a\x80z", u"a\uFFFDz"},
    {"two continuations", "\x80\xBF", u"\uFFFD\uFFFD"},
    {"truncated two-byte at end", "a\xC3", u"a\uFFFD"},
    {"truncated three-byte at end", "\xE7\x94", u"\uFFFD"},
    {"truncated four-byte at end", "\xF0\x9F\x98", u"\uFFFD"},
    {"truncated three-byte before ascii", "\xE7\x94x", u"\uFFFDx"},
    {"overlong two-byte", "\xC0\x80", u"\uFFFD\uFFFD"},
    {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
    {"invalid lead F5", "\xF5\x80", u"\uFFFD\uFFFD"},
    {"invalid lead FF", "\xFF", u"\uFFFD"},
    {"lead then lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
    {"bom is kept", "\xEF\xBB\xBFx", u"\uFEFFx"},
    {"nul inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
};

}  // namespace morvane::test
