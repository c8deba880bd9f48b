// Civil day arithmetic (proleptic Gregorian, no time zones).
#include "platform/civil_day.h"

#include <cstdio>

namespace morvane {

namespace {

constexpr size_t kDateLength = 10;  // "YYYY-MM-DD"

bool AllDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Expects input that has passed AllDigits; the longest slice parsed here is four digits, so the
// value cannot overflow.
int32_t Number(std::string_view digits) {
    int32_t value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int32_t DaysInMonth(int64_t y, int32_t m) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table directly, so it must already be 1 to 12; ParseCivilDay tests
    // that earlier in the same condition.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (the well-known
// era-based method: 400-year eras of 146097 days, years starting in March).
CivilDay DaysFromCivil(int64_t y, int32_t m, int32_t d) {
    // January and February count as months of the previous year, which puts the leap day last,
    // where it shifts no later month.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down and keep
    // year_of_era within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t year_of_era = y - era * 400;
    const int64_t day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719468 is the day count from 0000-03-01 to 1970-01-01: for the latter, era 4 gives 584388
    // and day_of_era is 135080, so the result is 0.
    return era * 146097 + day_of_era - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing; the era's last day, 146096, becomes 145999 and
    // gives year 399, not 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    // Undoes the March start: January and February belong to the next calendar year.
    y = yoe + era * 400 + (m <= 2);
}

}  // namespace

std::optional<CivilDay> ParseCivilDay(std::string_view text) {
    if (text.size() != kDateLength || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::string_view year = text.substr(0, 4);
    const std::string_view month = text.substr(5, 2);
    const std::string_view day = text.substr(8, 2);
    if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day)) return std::nullopt;
    const int32_t y = Number(year);
    const int32_t m = Number(month);
    const int32_t d = Number(day);
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
    return DaysFromCivil(y, m, d);
}

std::string CivilDayText(CivilDay day) {
    int64_t y = 0, m = 0, d = 0;
    CivilFromDays(day, y, m, d);
    // Also keeps the year to four digits, so the text fits the buffer.
    if (y < 0 || y > 9999) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
    return text;
}

}  // namespace morvane
