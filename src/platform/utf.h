// UTF-8 <-> UTF-16 conversion for labels and drawn text.
// Gives the same code units as the Windows conversions with code page 65001 and
// no flags: every ill-formed UTF-8 subpart and every unpaired surrogate becomes
// U+FFFD, so a label always survives the round trip into something printable.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF), the test that tells a UTF-8 path from one in a code page.
bool IsValidUtf8(std::string_view text);

// ASCII-only widening, for texts produced by narrow printf-style formatting.
std::u16string WidenAscii(std::string_view ascii);

}  // namespace morvane
