// The table of texts. Kept as UTF-16, the form the panel, the tooltip and the
// notices need every round; the pages are made rarely and take UTF-8 copies.
// The Chinese words follow the panel's own: 延迟, 丢包, 抖动, 平均, 超时 ...
#include "platform/texts.h"

#include <iterator>

#include "platform/utf.h"

namespace morvane {

namespace {

struct Entry {
    TextId id;
    std::u16string_view zh;
    std::u16string_view en;
};

// In the order of TextId; a static_assert below keeps it so.
constexpr Entry kTexts[] = {
    {TextId::kHintNormal, u"拖动 | 右键托盘菜单 | Esc 退出", u"Drag | Right-click tray for menu | Esc exits"},
    {TextId::kHintClickThrough, u"穿透已开 (托盘菜单可恢复)", u"Click-through on (tray menu turns it off)"},
    {TextId::kTimeout, u"TIMEOUT", u"TIMEOUT"},
    {TextId::kStats, u"avg:{1}ms jit:{2}ms loss:{3}%", u"avg:{1}ms jit:{2}ms loss:{3}%"},
    {TextId::kStatsNoAnswer, u"avg:- jit:- loss:{1}%", u"avg:- jit:- loss:{1}%"},

    {TextId::kTrayInitialTip, u"Morvane 网络延迟监控", u"Morvane network latency monitor"},
    {TextId::kTrayTipHead, u"Ping: ", u"Ping: "},
    {TextId::kTrayTipSeparator, u" | ", u" | "},
    {TextId::kTrayTipMs, u"{1}ms", u"{1}ms"},

    {TextId::kMenuClickThrough, u"鼠标穿透", u"Click-through"},
    {TextId::kMenuReloadConfig, u"重载配置", u"Reload configuration"},
    {TextId::kMenuEditConfig, u"编辑配置", u"Edit configuration"},
    {TextId::kMenuDayReport, u"今日图表", u"Today's chart"},
    {TextId::kMenuRouteCheck, u"路由诊断", u"Route check"},
    {TextId::kMenuAlerts, u"通知", u"Notifications"},
    {TextId::kMenuSendTest, u"发送测试消息", u"Send a test message"},
    {TextId::kMenuPauseAlerts, u"暂停通知 1 小时", u"Pause notifications for 1 hour"},
    {TextId::kMenuStartWithWindows, u"开机启动", u"Start with Windows"},
    {TextId::kMenuExit, u"退出", u"Exit"},

    {TextId::kNoticeTitleDown, u"目标断开", u"Target down"},
    {TextId::kNoticeTitleLossy, u"目标丢包", u"Packet loss"},
    {TextId::kNoticeTitleSlow, u"延迟偏高", u"High latency"},
    {TextId::kNoticeTitleUp, u"目标恢复", u"Target back up"},
    {TextId::kNoticeTitleLossNormal, u"丢包恢复", u"Loss back to normal"},
    {TextId::kNoticeTitleNormal, u"延迟恢复正常", u"Latency back to normal"},
    {TextId::kNoticeDown, u"{1} 断开", u"{1} down"},
    {TextId::kNoticeLossy, u"{1} 丢包", u"{1} losing packets"},
    {TextId::kNoticeSlow, u"{1} 延迟偏高", u"{1} slow"},
    {TextId::kNoticeLossNormal, u"{1} 丢包恢复", u"{1} loss back to normal"},
    {TextId::kNoticeNormal, u"{1} 延迟恢复正常", u"{1} latency back to normal"},
    {TextId::kNoticeUp, u"{1} 恢复，中断 {2}", u"{1} back up, down for {2}"},
    {TextId::kNoticeUpMore, u"+{1} 恢复", u"+{1} back up"},
    {TextId::kNoticeUpSeparator, u"；", u"; "},
    {TextId::kListSeparator, u"、", u", "},
    {TextId::kListMore, u" +{1}", u" +{1}"},
    {TextId::kDurationUnderSecond, u"不到 1 秒", u"under 1 s"},
    {TextId::kDurationHours, u"{1} 小时", u"{1} h"},
    {TextId::kDurationMinutes, u"{1} 分", u"{1} min"},
    {TextId::kDurationSeconds, u"{1} 秒", u"{1} s"},

    {TextId::kRouteNoticeTitle, u"路由诊断", u"Route check"},
    {TextId::kRouteNoticeLine, u"{1} 断开, {2}", u"{1} down, {2}"},
    {TextId::kLogsNotDeletedTitle, u"日志清理", u"Log clean-up"},
    {TextId::kLogsNotDeletedText, u"无法删除 {1} 中的旧日志", u"Old logs in {1} could not be deleted"},
    {TextId::kAutostartTitle, u"开机启动", u"Start with Windows"},
    {TextId::kAutostartTooLong, u"程序所在路径过长 (超过 258 个字符)，无法开机启动",
     u"The program's path is too long (over 258 characters) to start with Windows"},
    {TextId::kMetricsTitle, u"指标服务", u"Metrics"},
    {TextId::kMetricsListenFailed, u"无法在 {1} 上提供指标: {2}", u"Cannot serve metrics on {1}: {2}"},
    {TextId::kMetricsWhyInUse, u"端口已被占用", u"the port is in use"},
    {TextId::kMetricsWhyNotLocal, u"不是本机地址", u"not an address of this machine"},
    {TextId::kMetricsWhyDenied, u"端口被保留或无权限", u"the port is reserved or not allowed"},
    {TextId::kMetricsWhyOther, u"错误 {1}", u"error {1}"},

    {TextId::kTraceClean, u"路由无丢包", u"no loss on the route"},
    {TextId::kTraceAfterHop, u"第 {1} 跳之后{2}", u"after hop {1}{2}"},
    {TextId::kTraceLossFromHop, u"第 {1} 跳起丢包{2}", u"loss from hop {1}{2}"},
    {TextId::kTraceHostSilent, u"主机不回应 ping, 路由正常", u"the host ignores ping, the route is fine"},
    {TextId::kTraceNoAnswer, u"路由上无任何应答", u"no answer on the route"},
    {TextId::kTraceUnreachable, u"第 {1} 跳{2} 报告目标不可达", u"hop {1}{2} reports the target unreachable"},
    {TextId::kTraceNotReached, u"{1} 跳内未到达目标", u"target not reached within {1} hops"},
    {TextId::kTraceNoAddress, u"名称未能解析", u"the name did not resolve"},

    {TextId::kRouteLineClean, u"到 {1} 的路由无丢包（{2} 跳）", u"no loss on the way to {1} ({2} hops)"},
    {TextId::kRouteLineLoss, u"从第 {1} 跳起丢包{2}", u"loss starts at hop {1}{2}"},
    {TextId::kRouteLineLossAfter, u"，最后应答的是第 {1} 跳{2}", u", after hop {1}{2}"},
    {TextId::kRouteLineAddress, u" ({1})", u", {1}"},
    {TextId::kRouteLineHostSilent, u"主机不回应 ping，到它的路由无丢包", u"the host does not answer echo; the route to it is clean"},
    {TextId::kRouteLineNoAnswer, u"没有任何一跳应答", u"no hop answered"},
    {TextId::kRouteLineUnreachable, u"第 {1} 跳{2} 报告目标不可达", u"hop {1}{2} reports the destination unreachable"},
    {TextId::kRouteLineNotReached, u"无丢包，但 {1} 跳内未到达目标",
     u"no loss, but the destination was not reached within {1} hops"},
    {TextId::kRouteLineNoAddress, u"名称未能解析", u"the name did not resolve"},

    {TextId::kRoutePageTitle, u"Morvane 路由诊断 {1}", u"Morvane route check {1}"},
    {TextId::kRoutePageHeading, u"路由诊断", u"Route check"},
    {TextId::kRouteRoundsPerHop, u"每跳 {1} 轮", u"{1} rounds per hop"},
    {TextId::kRouteLegend,
     u"时间单位为 ms。{1} 丢包开始并一直持续到目标的那一跳；{2} 转发流量但不回应发给自己的探测的路由器，"
     u"这不是丢包；{3}：路由器限制了自己的应答，不是丢包（路由器以有限的速率回应发给自己的探测，"
     u"而它之后的各跳并无丢失）。",
     u"Times in ms. {1} the hop where loss starts and lasts to the destination; {2} a router that forwards but "
     u"does not answer its own probes, which is not loss; {3}: replies limited by this router, not loss (routers "
     u"answer probes addressed to themselves at a limited rate, while the hops after them lose nothing)."},
    {TextId::kRouteLegendHighlighted, u"高亮", u"Highlighted"},
    {TextId::kRouteLegendNoReply, u"无应答", u"no reply"},
    {TextId::kRouteLegendLimited, u"灰色的丢包", u"lost in grey"},
    {TextId::kRouteNoTargets, u"没有可诊断的目标。", u"No target to trace."},
    {TextId::kRouteColumnHop, u"跳", u"hop"},
    {TextId::kRouteColumnAddress, u"地址", u"address"},
    {TextId::kRouteColumnSent, u"发送", u"sent"},
    {TextId::kRouteColumnLost, u"丢包", u"lost"},
    {TextId::kRouteColumnLast, u"最新", u"last"},
    {TextId::kRouteColumnMin, u"最小", u"min"},
    {TextId::kRouteColumnAvg, u"平均", u"avg"},
    {TextId::kRouteColumnMax, u"最大", u"max"},
    {TextId::kRouteColumnJitter, u"抖动", u"jitter"},
    {TextId::kRouteNoReplyRow, u"无应答（转发流量，但不回应发给自己的探测）",
     u"no reply (forwards, but does not answer its own probes)"},
    {TextId::kRouteHostSilentRow, u"无应答：主机不回应 ping", u"no answer: the host does not answer echo"},
    {TextId::kRouteSilentRow, u"无应答", u"no answer"},
    {TextId::kRouteLimitedNote, u"路由器限制了自己的应答，不是丢包", u"replies limited by this router, not loss"},

    {TextId::kPageGenerated, u"生成于 {1}", u"Generated {1}"},
    {TextId::kPageNotInConfig, u"（不在 config.ini 中）", u"(not in config.ini)"},
    {TextId::kPageNone, u"无", u"none"},

    {TextId::kDayPageTitle, u"Morvane 每日图表 {1}", u"Morvane day report {1}"},
    {TextId::kDayHeading, u"每日图表 {1}", u"Day report {1}"},
    {TextId::kDayLastThirtyDays, u"最近 30 天", u"Last 30 days"},
    {TextId::kDaySkipped, u"{1} 行无法读取，已跳过", u"{1} rows skipped as unreadable"},
    {TextId::kDayRouteChecks, u"路由诊断：", u"Route checks:"},
    {TextId::kDayLegend,
     u"每个像素列是一天中的 {1} 秒：{2} 最低到最高的应答，{3} 中位数，{4} 丢包，{5} 预警延迟，{6} 超出刻度的应答。",
     u"Each pixel column is {1} s of the day: {2} lowest to highest answer, {3} median, {4} lost echoes, {5} "
     u"warning threshold, {6} answers above the scale."},
    {TextId::kDayUnreadableFiles,
     u"这一天有 {1} 个日志文件未能完整读取（驱动器掉线，或文件被其他程序锁定）：下面的图表缺少其中部分数据行。",
     u"{1} of this day's log files could not be read in full (a drive that dropped out, or a file another "
     u"program holds locked): the charts below miss some of their rows."},
    {TextId::kDayLoggingOff,
     u"日志已关闭（config.ini 中的 enable_log）：不再写入新的数据行，本页只显示以前运行时记录的内容。",
     u"Logging is off (enable_log in config.ini): no new rows are written, and this page shows only what earlier "
     u"runs logged."},
    {TextId::kDayNoRows, u"这一天还没有记录任何数据行。", u"No rows logged for this day yet."},
    {TextId::kDayNoRowsForTarget, u"这一天没有该目标的数据行。", u"No rows for this target on this day."},
    {TextId::kDayStatSamples, u"样本", u"samples"},
    {TextId::kDayStatLost, u"丢包", u"lost"},
    {TextId::kDayStatSpread, u"最小 / 中位数 / p95 / p99 / 最大", u"min / median / p95 / p99 / max"},
    {TextId::kDayStatMean, u"平均", u"mean"},
    {TextId::kDayStatJitter, u"抖动", u"jitter"},
    {TextId::kDayStatAnswered, u"应答", u"answered"},
    {TextId::kDayStatSlow, u"延迟达到或超过 {1} ms", u"at or above {1} ms"},
    {TextId::kDayStatOutage, u"最长中断", u"longest outage"},
    {TextId::kDayOutageValue, u"连续丢失 {1} 个，{2} – {3}", u"{1} lost in a row, {2} – {3}"},
    {TextId::kDetailHint, u"在图上拖动可放大查看某一时段：←/→ 平移，+/− 缩放，Esc 返回全天",
     u"Drag across a chart to look closer: ←/→ pan, +/− zoom, Esc back to the whole day"},
    {TextId::kDetailWholeDay, u"全天", u"Whole day"},
    {TextId::kDetailLost, u"丢失", u"lost"},
    {TextId::kDetailAlt, u"{1} – {2}：最低 {3} ms，中位数 {4} ms，最高 {5} ms，丢失 {6} 个",
     u"{1} – {2}: lowest {3} ms, median {4} ms, highest {5} ms, {6} lost"},
    {TextId::kDetailNone, u"此时段没有应答", u"No answers in this span"},
    {TextId::kDetailWarnAbove, u"预警延迟 {1} ms 在刻度之上 ↑", u"warning threshold {1} ms above the scale ↑"},

    {TextId::kOverviewPageTitle, u"Morvane 最近 30 天", u"Morvane, the last 30 days"},
    {TextId::kOverviewHeading, u"最近 30 天", u"The last 30 days"},
    {TextId::kOverviewLegend, u"每天一行，每小时一格：", u"A row per day, a cell per hour:"},
    {TextId::kOverviewLevelEmpty, u"无数据", u"no rows"},
    {TextId::kOverviewLevelGood, u"正常", u"fine"},
    {TextId::kOverviewLevelSlow, u"p95 达到或超过预警延迟，或丢包 1 % 及以上",
     u"p95 at or above the warning threshold, or 1 % lost or more"},
    {TextId::kOverviewLevelBad, u"丢包 5 % 及以上", u"5 % lost or more"},
    {TextId::kOverviewLegendEnd, u"。点击日期打开当天的图表。", u". Each day links to its page."},
    {TextId::kOverviewNoTargets, u"没有目标，也没有日志。", u"No targets and no logs."},
    {TextId::kOverviewWarning, u"预警延迟 {1} ms", u"warning at {1} ms"},
    {TextId::kOverviewColumnDay, u"日期", u"day"},
    {TextId::kOverviewColumnSamples, u"样本", u"samples"},
    {TextId::kOverviewColumnLoss, u"丢包", u"loss"},
    {TextId::kOverviewColumnOutage, u"最长中断", u"longest outage"},
    {TextId::kOverviewOutageValue, u"连续丢失 {1} 个，{2} – {3}", u"{1} lost, {2} – {3}"},

    // Messages to a group chat and their channels' notices (notice/).
    {TextId::kChatTitle, u"Morvane · {1}：{2}", u"Morvane · {1}: {2}"},
    {TextId::kChatTitleTest, u"测试消息", u"Test message"},
    {TextId::kChatWho, u"{1} ({2})", u"{1} ({2})"},
    {TextId::kChatFiguresLead, u"：", u": "},
    {TextId::kChatFigureSeparator, u"，", u", "},
    {TextId::kChatFigureRtt, u"延迟 {1} ms", u"latency {1} ms"},
    {TextId::kChatFigureLostProbe, u"最新一次探测超时", u"last probe lost"},
    {TextId::kChatFigureLoss, u"丢包 {1}%", u"loss {1}%"},
    {TextId::kChatFigureDownFor, u"已持续 {1}", u"for {1}"},
    {TextId::kChatMoreLines, u"… 另有 {1} 行未列出", u"… {1} more lines not shown"},
    {TextId::kChatOneMoreLine, u"… 另有 1 行未列出", u"… 1 more line not shown"},
    {TextId::kChatChannelJson, u"Webhook ({1})", u"Webhook ({1})"},
    {TextId::kChatChannelDingTalk, u"钉钉 ({1})", u"DingTalk ({1})"},
    {TextId::kChatChannelWeCom, u"企业微信 ({1})", u"WeCom ({1})"},
    {TextId::kChatChannelFeishu, u"飞书 ({1})", u"Feishu ({1})"},
    {TextId::kChatWhyNoNetwork, u"网络不通", u"no network"},
    {TextId::kChatWhyTimeout, u"超时", u"timed out"},
    {TextId::kChatWhyCertificate, u"证书不受信任", u"certificate not trusted"},
    {TextId::kChatWhyCancelled, u"已取消", u"cancelled"},
    {TextId::kChatWhyOther, u"错误 {1}", u"error {1}"},
    {TextId::kChatWhyHttp, u"HTTP {1}", u"HTTP {1}"},
    {TextId::kChatWhyRobot, u"{1} ({2})", u"{1} ({2})"},
    {TextId::kChatWhyRobotCode, u"错误码 {1}", u"code {1}"},
    {TextId::kChatWhyUnreadable, u"无法识别的应答 (HTTP {1})", u"answer not understood (HTTP {1})"},

    // The delivery of those messages: a channel failing or back, a test's outcome (notice/).
    {TextId::kDeliveryFailedTitle, u"消息未送达", u"Message not delivered"},
    {TextId::kDeliveryRefused, u"{1} 拒绝了消息，已丢弃: {2}", u"{1} refused the message, dropped: {2}"},
    {TextId::kDeliveryRetrying, u"{1} 10 分钟未能送达，仍在重试: {2}",
     u"{1} not reached for 10 minutes, still trying: {2}"},
    {TextId::kDeliveryBackTitle, u"消息已恢复送达", u"Messages delivered again"},
    {TextId::kDeliveryBack, u"{1} 已恢复送达", u"{1} takes messages again"},
    {TextId::kDeliveryTestTitle, u"测试消息", u"Test message"},
    {TextId::kDeliveryTestDelivered, u"已送达", u"delivered"},
    {TextId::kDeliveryTestOutcome, u"{1}: {2}", u"{1}: {2}"},
    {TextId::kDeliveryTestSeparator, u"; ", u"; "},
};

constexpr bool InIdOrder() {
    for (size_t i = 0; i < std::size(kTexts); ++i) {
        if (static_cast<size_t>(kTexts[i].id) != i) return false;
    }
    return std::size(kTexts) == kTextCount;
}
static_assert(InIdOrder(), "kTexts must hold every TextId once, in the enum's order");

// One pass over the pattern: "{n}" (n from 1 to 9) becomes the n-th argument,
// anything else, an unmatched placeholder included, stays as it is.
template <class Char>
std::basic_string<Char> Replace(std::basic_string_view<Char> pattern,
                                std::initializer_list<std::basic_string_view<Char>> args) {
    std::basic_string<Char> out;
    out.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == Char('{') && i + 2 < pattern.size() && pattern[i + 2] == Char('}') &&
            pattern[i + 1] >= Char('1') && pattern[i + 1] <= Char('9')) {
            const auto n = static_cast<size_t>(pattern[i + 1] - Char('1'));
            if (n < args.size()) {
                out += *(args.begin() + n);
                i += 2;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace

std::string_view LanguageTag(Language language) { return language == Language::kEn ? "en" : "zh-CN"; }

std::u16string_view Text(Language language, TextId id) {
    const auto index = static_cast<size_t>(id);
    if (index >= std::size(kTexts)) return {};
    return language == Language::kEn ? kTexts[index].en : kTexts[index].zh;
}

std::string TextUtf8(Language language, TextId id) { return Utf16ToUtf8(Text(language, id)); }

std::u16string FormatText(Language language, TextId id, std::initializer_list<std::u16string_view> args) {
    return Replace(Text(language, id), args);
}

std::string FormatTextUtf8(Language language, TextId id, std::initializer_list<std::string_view> args) {
    const std::string pattern = TextUtf8(language, id);
    return Replace(std::string_view(pattern), args);
}

std::string FormatPattern(std::string_view pattern, std::initializer_list<std::string_view> args) {
    return Replace(pattern, args);
}

}  // namespace morvane
