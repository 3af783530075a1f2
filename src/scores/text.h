// Text helpers of the highscore service: nick characters, HTML and URL escaping, times and dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A nick as the game sends it (one byte per character, Latin-1) as UTF-8, or none when it holds a
// control character or one of "[", "]", "=", which the game never sends and the answer format cannot carry.
std::optional<std::string> nick_to_utf8(std::string_view latin1);
// Back to the game's one byte per character; characters beyond Latin-1 become "?".
std::string utf8_to_latin1(std::string_view utf8);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool valid_utf8(std::string_view text);

std::string html_escape(std::string_view text);
// Every byte but letters, digits and "-._~" as %XX.
std::string url_encode(std::string_view text);

// Milliseconds as the game shows them: hh:mm:ss with at least two digits each, "--:--:--" for 0 or less.
std::string format_time(int32_t ms);
// POSIX seconds as a UTC calendar date, YYYY-MM-DD.
std::string format_date(int64_t seconds);
