// Every text a user reads, once per language, in one table: the panel's hint
// and statistics words, the tooltip, the tray menu, the notices and the pages.
// It sits on the lowest floor because the panel and the pages both use it.
// A text that takes a number or a label holds "{1}", "{2}" ... where it goes,
// so that a language may put them in its own order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace morvane {

enum class Language : uint8_t { kZh, kEn };

inline constexpr Language kLanguages[] = {Language::kZh, Language::kEn};

// The page's `lang` attribute: "zh-CN" or "en".
std::string_view LanguageTag(Language language);

enum class TextId : uint16_t {
    // The panel.
    kHintNormal,
    kHintClickThrough,
    kTimeout,           // the lost sample's value, on the panel and in the tooltip
    kStats,             // {1} average, {2} jitter, {3} loss in per cent
    kStatsNoAnswer,     // {1} loss in per cent
    // The tray icon's tooltip.
    kTrayInitialTip,
    kTrayTipHead,
    kTrayTipSeparator,
    kTrayTipMs,         // {1} milliseconds
    // The tray menu.
    kMenuClickThrough,
    kMenuReloadConfig,
    kMenuEditConfig,
    kMenuDayReport,
    kMenuRouteCheck,
    kMenuAlerts,
    kMenuSendTest,
    kMenuPauseAlerts,
    kMenuStartWithWindows,
    kMenuExit,
    // The notices of changed states: titles, then one line per kind ({1} the labels).
    kNoticeTitleDown,
    kNoticeTitleLossy,
    kNoticeTitleSlow,
    kNoticeTitleUp,
    kNoticeTitleLossNormal,
    kNoticeTitleNormal,
    kNoticeDown,
    kNoticeLossy,
    kNoticeSlow,
    kNoticeLossNormal,
    kNoticeNormal,
    kNoticeUp,          // {1} the label, {2} how long it was down
    kNoticeUpMore,      // {1} how many more came back
    kNoticeUpSeparator,
    kListSeparator,     // between the labels of one line
    kListMore,          // {1} how many more labels
    kDurationUnderSecond,
    kDurationHours,     // {1}; a blank after it when more follows
    kDurationMinutes,
    kDurationSeconds,
    // Other notices.
    kRouteNoticeTitle,
    kRouteNoticeLine,   // {1} the labels, {2} where the answers end (kTrace...)
    kLogsNotDeletedTitle,
    kLogsNotDeletedText,  // {1} the log folder
    kAutostartTitle,
    kAutostartTooLong,
    kMetricsTitle,
    kMetricsListenFailed,  // {1} address:port, {2} why (kMetricsWhy...)
    kMetricsWhyInUse,
    kMetricsWhyNotLocal,
    kMetricsWhyDenied,
    kMetricsWhyOther,      // {1} the error number
    // Where a down target's route check found the trouble, for the notice;
    // {2} is " (address)" or nothing.
    kTraceClean,
    kTraceAfterHop,     // {1} the last hop that answers
    kTraceLossFromHop,  // {1} the hop where loss starts
    kTraceHostSilent,
    kTraceNoAnswer,
    kTraceUnreachable,  // {1} the hop that reports it
    kTraceNotReached,   // {1} hops probed
    kTraceNoAddress,
    // The route page's line per target; {2} is kRouteLineAddress or nothing.
    kRouteLineClean,        // {1} address, {2} hops
    kRouteLineLoss,         // {1} hop
    kRouteLineLossAfter,    // {1} hop, follows kRouteLineLoss
    kRouteLineAddress,      // {1} address
    kRouteLineHostSilent,
    kRouteLineNoAnswer,
    kRouteLineUnreachable,  // {1} hop
    kRouteLineNotReached,   // {1} hops
    kRouteLineNoAddress,
    // The route page.
    kRoutePageTitle,        // {1} time of the check
    kRoutePageHeading,
    kRouteRoundsPerHop,     // {1}
    kRouteLegend,           // {1} {2} {3} the three marks, made of the next three texts
    kRouteLegendHighlighted,
    kRouteLegendNoReply,
    kRouteLegendLimited,
    kRouteNoTargets,
    kRouteColumnHop,
    kRouteColumnAddress,
    kRouteColumnSent,
    kRouteColumnLost,
    kRouteColumnLast,
    kRouteColumnMin,
    kRouteColumnAvg,
    kRouteColumnMax,
    kRouteColumnJitter,
    kRouteNoReplyRow,
    kRouteHostSilentRow,
    kRouteSilentRow,
    kRouteLimitedNote,
    // Texts of every page.
    kPageGenerated,         // {1} time
    kPageNotInConfig,
    kPageNone,
    // The day page.
    kDayPageTitle,          // {1} day
    kDayHeading,            // {1} day
    kDayLastThirtyDays,
    kDaySkipped,            // {1} rows
    kDayRouteChecks,
    kDayLegend,             // {1} seconds per column, {2}..{6} the marks of band, median, loss, threshold, clip
    kDayUnreadableFiles,    // {1} files
    kDayLoggingOff,
    kDayNoRows,
    kDayNoRowsForTarget,
    kDayStatSamples,
    kDayStatLost,
    kDayStatSpread,
    kDayStatMean,
    kDayStatJitter,
    kDayStatAnswered,
    kDayStatSlow,           // {1} threshold in ms
    kDayStatOutage,
    kDayOutageValue,        // {1} samples, {2} start, {3} end
    kDetailHint,            // the detail view's keys, above the first chart (the page's script shows it)
    kDetailWholeDay,        // the button back to the whole day
    kDetailLost,            // a lost probe under the pointer
    kDetailAlt,             // {1} span start, {2} end, {3} lowest, {4} median, {5} highest ms, {6} lost
    kDetailNone,            // a span without an answer
    kDetailWarnAbove,       // {1} the warning threshold in ms, above the detail chart's scale
    // The overview of the last 30 days.
    kOverviewPageTitle,
    kOverviewHeading,
    kOverviewLegend,
    kOverviewLevelEmpty,
    kOverviewLevelGood,
    kOverviewLevelSlow,
    kOverviewLevelBad,
    kOverviewLegendEnd,
    kOverviewNoTargets,
    kOverviewWarning,       // {1} threshold in ms
    kOverviewColumnDay,
    kOverviewColumnSamples,
    kOverviewColumnLoss,
    kOverviewColumnOutage,
    kOverviewOutageValue,   // {1} samples, {2} start, {3} end
    // Messages to a group chat and their channels' notices (notice/).
    kChatTitle,             // {1} the computer, {2} what happened (a notice's title)
    kChatTitleTest,
    kChatWho,               // {1} the label, {2} the host
    kChatFiguresLead,       // between a line's news and its figures
    kChatFigureSeparator,
    kChatFigureRtt,         // {1} milliseconds
    kChatFigureLostProbe,
    kChatFigureLoss,        // {1} per cent
    kChatFigureDownFor,     // {1} how long (kDuration...)
    kChatMoreLines,         // {1} lines left out of a message too long for its channel
    kChatOneMoreLine,
    kChatChannelJson,       // {1} the host
    kChatChannelDingTalk,
    kChatChannelWeCom,
    kChatChannelFeishu,
    kChatWhyNoNetwork,
    kChatWhyTimeout,
    kChatWhyCertificate,
    kChatWhyCancelled,
    kChatWhyOther,          // {1} the error number
    kChatWhyHttp,           // {1} the HTTP status
    kChatWhyRobot,          // {1} the robot's message, {2} its code
    kChatWhyRobotCode,      // {1} the robot's code, when it gave no message
    kChatWhyUnreadable,     // {1} the HTTP status

    // The delivery of those messages: a channel failing or back, a test's outcome (notice/).
    kDeliveryFailedTitle,
    kDeliveryRefused,       // {1} the channel, {2} why
    kDeliveryRetrying,      // {1} the channel, {2} why
    kDeliveryBackTitle,
    kDeliveryBack,          // {1} the channel
    kDeliveryTestTitle,
    kDeliveryTestDelivered,
    kDeliveryTestOutcome,   // {1} the channel, {2} delivered or why not
    kDeliveryTestSeparator,
    kCount,                 // not a text: the number of texts
};

inline constexpr size_t kTextCount = static_cast<size_t>(TextId::kCount);

// The text as UTF-16, for what is drawn or handed to the shell.
std::u16string_view Text(Language language, TextId id);

// The text as UTF-8, for the pages.
std::string TextUtf8(Language language, TextId id);

// The text with "{n}" replaced by the n-th of `args`; arguments are put in as
// they are, never read for placeholders themselves.
std::u16string FormatText(Language language, TextId id, std::initializer_list<std::u16string_view> args);
std::string FormatTextUtf8(Language language, TextId id, std::initializer_list<std::string_view> args);

// The same replacement on any pattern (a text already made into HTML, say).
std::string FormatPattern(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace morvane
