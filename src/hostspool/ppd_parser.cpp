// The PPD parser: groups, options with their choices, display texts, current choice and UI type.
// Everything else in a PPD (PostScript code, constraints, fonts, sub-groups) is ignored.
//
// The patterns never let "." cross a line end and use no Unicode properties. PPD files come from
// outside, so every pattern is written to run in time linear in the line: possessive repeats where
// giving characters back can never lead to a match, and (*SKIP)/(*COMMIT) where a failed attempt
// proves that later starting points fail the same way. Both only save work; they change no result.
#include <QRegularExpression>
#include <optional>

#include "hostspool/ppd_default_index.h"
#include "hostspool/printer_process_commands.h"

namespace qp {
namespace {

// "." that stops at every line end.
#define QP_ANY_BUT_LINE_END R"re([^\n\r\x{2028}\x{2029}])re"

const QRegularExpression& openGroupPattern() {
    static const QRegularExpression re(
        QStringLiteral(R"re(\*OpenGroup:\s*([^/]+)(?:/()re" QP_ANY_BUT_LINE_END R"re(+))?)re"));
    return re;
}

const QRegularExpression& openUiPattern() {
    // Once the name has ended, an attempt that starts inside it ends the same way (*SKIP); once the
    // colon is reached, any later attempt would reach the same colon (*COMMIT).
    static const QRegularExpression re(QStringLiteral(
        R"re(\*OpenUI\s+\*([^/:]+)(*SKIP)(?:/([^:]+)(*SKIP))?:(*COMMIT)\s*()re" QP_ANY_BUT_LINE_END R"re(+))re"));
    return re;
}

// A choice line after "*‹option name›": white space, the choice keyword, an optional "/" and
// translation, a colon and a quoted invocation that closes on the same line.
const QRegularExpression& choicePattern() {
    static const QRegularExpression re(QStringLiteral(R"re(\s++([^/:\s]++)(?:/([^:]++))?+\s*+:\s*+"([^"]*+)")re"));
    return re;
}

#undef QP_ANY_BUT_LINE_END

struct OpenGroup {
    QString name;
    QString displayName;
    std::vector<PPDPrinterOption> options;
};

struct OpenOption {
    QString name;
    QString displayName;
    QString uiType;
    std::vector<PPDPrinterOptionValue> choices;
};

QString capturedOr(const QRegularExpressionMatch& m, int group, const QString& fallback) {
    return m.hasCaptured(group) ? m.captured(group).trimmed() : fallback;
}

}  // namespace

void PrinterProcessCommands::parsePPDContent(QStringView text, const QHash<QString, QString>& currentChoices,
                                             std::vector<PPDPrinterGroup>& groups,
                                             std::vector<PPDPrinterOption>& ungroupedOptions) {
    std::optional<OpenGroup> group;
    std::optional<OpenOption> option;
    PpdDefaultIndex defaults(text);

    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0) {
            lineEnd = text.size();
        }
        const QStringView line = text.mid(lineStart, lineEnd - lineStart).trimmed();
        lineStart = lineEnd + 1;

        if (line.isEmpty() || line.startsWith(u"*%")) {
            continue;
        }
        if (line.startsWith(u"*OpenGroup:")) {
            const QRegularExpressionMatch m = openGroupPattern().match(line);
            if (m.hasMatch()) {
                const QString name = m.captured(1).trimmed();
                group = OpenGroup{name, capturedOr(m, 2, name), {}};
            }
            continue;
        }
        if (line.startsWith(u"*CloseGroup:")) {
            if (group) {
                groups.push_back(
                    PPDPrinterGroup{std::move(group->name), std::move(group->displayName), std::move(group->options)});
            }
            group.reset();
            continue;
        }
        if (line.startsWith(u"*OpenUI")) {
            const QRegularExpressionMatch m = openUiPattern().match(line);
            if (m.hasMatch()) {
                const QString name = m.captured(1).trimmed();
                option = OpenOption{name, capturedOr(m, 2, name), m.captured(3).trimmed(), {}};
            }
            continue;
        }
        if (line.startsWith(u"*CloseUI:")) {
            if (option) {
                QString current = currentChoices.value(option->name);
                if (current.isEmpty()) {
                    current = defaults.defaultValue(option->name);
                }
                PPDPrinterOption built{std::move(option->name), std::move(option->displayName), std::move(current),
                                       std::move(option->choices), std::move(option->uiType)};
                (group ? group->options : ungroupedOptions).push_back(std::move(built));
            }
            option.reset();
            continue;
        }
        // A choice of the open option: "*" and its name, matched as literal text.
        if (option && line.size() > option->name.size() && line[0] == u'*' &&
            line.mid(1, option->name.size()) == QStringView(option->name)) {
            const QRegularExpressionMatch m =
                choicePattern().match(line, 1 + option->name.size(), QRegularExpression::NormalMatch,
                                      QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch()) {
                const QString key = m.captured(1).trimmed();
                if (!key.isEmpty()) {
                    const bool selected = key == currentChoices.value(option->name);
                    option->choices.push_back(PPDPrinterOptionValue{key, capturedOr(m, 2, key), selected});
                }
            }
        }
    }
}

QString PrinterProcessCommands::findDefaultValueInPPD(QStringView text, const QString& optionName) {
    const QRegularExpression re(QStringLiteral(R"re(\*Default)re") + QRegularExpression::escape(optionName) +
                                QStringLiteral(R"re(:\s*(\S+))re"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

}  // namespace qp
