// The PPD option model and parser: the documented examples, the rules for lines the parser skips,
// and the patterns checked against plain (unoptimised) forms of the same rules on generated lines.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

#include "hostspool/ppd_default_index.h"
#include "hostspool/printer_process_commands.h"

namespace qp {
namespace {

using Groups = std::vector<PPDPrinterGroup>;
using Options = std::vector<PPDPrinterOption>;

// The two output lists of one parse, held together so that a test can take them as a single
// result.
struct Parsed {
    Groups groups;
    Options ungrouped;
};

// Starts from empty lists, so what a test sees comes from this text alone. Leaving out the second
// argument means that no option has a current choice.
Parsed parse(const QString& text, const QHash<QString, QString>& current = {}) {
    Parsed out;
    PrinterProcessCommands::parsePPDContent(text, current, out.groups, out.ungrouped);
    return out;
}

// The default is Letter and stands before the group. Tests that pass A4 as the current choice can
// therefore tell the current choice from the default.
const QString kGeneral = QStringLiteral(
    "*PPD-Adobe: \"4.3\"\n"
    "*DefaultPageSize: Letter\n"
    "*OpenGroup: General/General Settings\n"
    "*OpenUI *PageSize/Media Size: PickOne\n"
    "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*CloseGroup: General\n");

// What kGeneral must parse to when A4 is current: A4 is both the current value and the one
// selected choice. The model tests also use it as a ready-made group, so a change here reaches
// them too.
PPDPrinterGroup generalWithA4() {
    return {QStringLiteral("General"),
            QStringLiteral("General Settings"),
            {{QStringLiteral("PageSize"),
              QStringLiteral("Media Size"),
              QStringLiteral("A4"),
              {{QStringLiteral("Letter"), QStringLiteral("US Letter"), false},
               {QStringLiteral("A4"), QStringLiteral("A4"), true}},
              QStringLiteral("PickOne")}}};
}

// The current choice wins over the file's default: the text says Letter, yet A4 is the current
// value. Comparing whole groups also covers the names, the order of the choices and the type.
TEST(PpdParser, GroupWithCurrentChoice) {
    const Parsed p = parse(kGeneral, {{QStringLiteral("PageSize"), QStringLiteral("A4")}});
    EXPECT_EQ(p.groups, Groups{generalWithA4()});
    EXPECT_TRUE(p.ungrouped.empty());
}

// An empty current choice must act like a missing one. The default then fills currentValue, but
// isSelected stays false even on Letter, since that flag follows the caller's current choice and
// not the default.
TEST(PpdParser, WithoutCurrentChoiceTheDefaultIsCurrentAndNothingSelected) {
    for (const QHash<QString, QString>& current :
         {QHash<QString, QString>{}, QHash<QString, QString>{{QStringLiteral("PageSize"), QString()}}}) {
        const Parsed p = parse(kGeneral, current);
        ASSERT_EQ(p.groups.size(), 1u);
        // at() throws on an empty list, where [] would read outside it.
        const PPDPrinterOption& option = p.groups[0].options.at(0);
        EXPECT_EQ(option.currentValue, "Letter");
        for (const PPDPrinterOptionValue& value : option.availableValues) {
            EXPECT_FALSE(value.isSelected) << value.key.toStdString();
        }
    }
}

TEST(PpdParser, LinesThatAreNotChoicesOrAreDropped) {
    // The text has three parts: an option outside any group, a run of groups in which just "Kept"
    // is both opened and closed, and a group and option left open at the end. One ungrouped option
    // and one group must remain.
    const QString text = QStringLiteral(
        "*OpenUI *Resolution: PickOne\r\n"  // outside any group, CR LF line ends
        "*DefaultResolution: 300dpi\r\n"
        "*% *Resolution 150dpi/Comment: \"\"\r\n"
        "*Resolution 300dpi/300 DPI: \"<</HWResolution[300 300]>>setpagedevice\"\r\n"
        "*ResolutionXYZ 600dpi/Longer name: \"\"\r\n"
        "*Resolution 1200dpi/Two lines: \"<</HWResolution[1200 1200]\n"
        ">>setpagedevice\"\n"
        "*End\n"
        "  *Resolution   2400dpi/ Spaced :  \"x\"  \n"
        "*Resolution 4800dpi / Apart: \"x\"\n"  // white space before "/" ends the keyword: no choice
        "*CloseUI: *Resolution\n"
        // A group opened again drops the first one; its options go with it.
        "*OpenGroup: Lost\n"
        "*OpenUI *Gone: Boolean\n*Gone True: \"\"\n*CloseUI: *Gone\n"
        "*OpenGroup: Kept/Kept Group\n"
        "*OpenSubGroup: Inner\n"
        "*JCLOpenUI *JCLMode: PickOne\n*JCLMode A: \"\"\n*JCLCloseUI: *JCLMode\n"
        "*OpenUI *Never: PickOne\n"  // never closed: dropped by the next *OpenUI
        "*OpenUI *Duplex/2-Sided: PickOne\n"
        "*Never X: \"\"\n"  // a choice of the dropped option
        "*Duplex None/Off: \"\"\n"
        "*CloseUI: *SomethingElse\n"  // the keyword after *CloseUI: is not compared
        "*CloseGroup: Other\n"
        "*OpenGroup: Unclosed\n"
        "*OpenUI *Unclosed: PickOne\n");
    const Parsed p = parse(text);
    ASSERT_EQ(p.ungrouped.size(), 1u);
    const PPDPrinterOption& resolution = p.ungrouped[0];
    EXPECT_EQ(resolution.currentValue, "300dpi");
    EXPECT_EQ(resolution.uiType, "PickOne");
    // The *OpenUI line has no "/" text, so the name doubles as the display name.
    EXPECT_EQ(resolution.displayName, "Resolution");
    // Of six candidates, 300dpi and 2400dpi remain. 150dpi is in a comment, 600dpi belongs to a
    // longer keyword, the quote of 1200dpi does not close on its line, and 4800dpi has a space
    // before the slash.
    ASSERT_EQ(resolution.availableValues.size(), 2u);
    EXPECT_EQ(resolution.availableValues[0], (PPDPrinterOptionValue{"300dpi", "300 DPI", false}));
    // This line is indented and has spaces around its parts: the line is trimmed first, and so is
    // the display name.
    EXPECT_EQ(resolution.availableValues[1], (PPDPrinterOptionValue{"2400dpi", "Spaced", false}));

    // "Lost" went when the next group opened, and "Unclosed" was still open when the text ended.
    // "Kept" is closed by a *CloseGroup line that names another group, so that name is not
    // compared either.
    ASSERT_EQ(p.groups.size(), 1u);
    EXPECT_EQ(p.groups[0].name, "Kept");
    EXPECT_EQ(p.groups[0].displayName, "Kept Group");
    // Duplex alone is left: the *JCLOpenUI block makes no option, and "Never" was replaced before
    // it was closed.
    ASSERT_EQ(p.groups[0].options.size(), 1u);
    EXPECT_EQ(p.groups[0].options[0].name, "Duplex");
    EXPECT_EQ(p.groups[0].options[0].displayName, "2-Sided");
    EXPECT_EQ(p.groups[0].options[0].currentValue, "");  // no default anywhere
    // The "*Never X" line stands inside Duplex but has another keyword, so it adds no choice.
    EXPECT_EQ(p.groups[0].options[0].availableValues, (std::vector<PPDPrinterOptionValue>{{"None", "Off", false}}));
}

TEST(PpdParser, NamesWithPatternCharactersMatchOnlyThemselves) {
    // Read as a pattern, "Opt.1+" would also match the lines of "OptX11".
    const QString text = QStringLiteral(
        "*DefaultOptX11: Wrong\n"
        "*DefaultOpt.1+: Right\n"
        "*OpenUI *Opt.1+/Dotted: PickOne\n"
        "*OptX11 Wrong/Wrong: \"\"\n"
        "*Opt.1+ Right/Right: \"\"\n"
        "*CloseUI: *Opt.1+\n");
    // The wrong default comes first in the text, so a search that read the name as a pattern would
    // return "Wrong" before it reached the right line.
    const Parsed p = parse(text);
    ASSERT_EQ(p.ungrouped.size(), 1u);
    EXPECT_EQ(p.ungrouped[0].currentValue, "Right");
    EXPECT_EQ(p.ungrouped[0].availableValues, (std::vector<PPDPrinterOptionValue>{{"Right", "Right", false}}));
}

TEST(PpdParser, DotsStopAtLineEnds) {
    // A carriage return inside a line ends what "." may take.
    const Parsed p =
        parse(QStringLiteral("*OpenGroup: G/Shown\rHidden\n*OpenUI *O/Text: PickOne\rTail\n*CloseUI:\n"
                             "*CloseGroup:\n"));
    ASSERT_EQ(p.groups.size(), 1u);
    // The text after the carriage return is lost, not joined on: "Hidden" here and "Tail" in the
    // type below.
    EXPECT_EQ(p.groups[0].displayName, "Shown");
    EXPECT_EQ(p.groups[0].options.at(0).uiType, "PickOne");
}

// Runs the same table through the direct search and the index, so both keep the same rules. The
// value ends at white space ("A5 trailing" gives A5), the name must be followed by the colon
// (PageSizeX is not PageSize), and a default that is missing or blank gives an empty string.
TEST(PpdDefault, TheFirstDefaultAnywhereInTheText) {
    const struct {
        const char* text;
        const char* option;
        const char* expected;
    } cases[] = {
        {"*DefaultPageSize: A4\n*DefaultPageSize: Letter\n", "PageSize", "A4"},
        {"*DefaultPageSize:\n\n   A5 trailing\n", "PageSize", "A5"},  // white space may span lines
        {"text*DefaultPageSize: B5", "PageSize", "B5"},               // not tied to a line start
        {"*DefaultPageSize:   \n", "PageSize", ""},
        {"*DefaultPageSizeX: A4\n", "PageSize", ""},
        {"*Default*DefaultA: inner\n*DefaultA: outer\n", "*DefaultA", "inner"},
        {"*Default(a|b): paren\n", "(a|b)", "paren"},
        {"*DefaultCh\xc3\xa4r: \xe2\x80\x83x\xc2\xa0\n", "Ch\xc3\xa4r", "x"},  // trimmed of Unicode spaces
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString option = QString::fromUtf8(c.option);
        EXPECT_EQ(PrinterProcessCommands::findDefaultValueInPPD(text, option), QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(PpdDefaultIndex(text).defaultValue(option), QString::fromUtf8(c.expected)) << c.text;
    }
}

// Generated texts of "*Default" keys, colons, spaces and line ends: the one-pass index gives what
// the plain search gives, for every name found in the text and for names that are not.
TEST(PpdDefault, IndexAgreesWithThePlainSearch) {
    std::mt19937 rng(7120);
    // "*Default" is listed twice, so it is drawn in 2 of 13 picks on average, which makes keys
    // that run into each other more common.
    const QStringList pieces = {"*Default", "*Default", "A",  "B",  ".",   ":",       ": ",
                                " ",        "\n",       "\r", "\t", "x y", "\xc2\xa0"};
    for (int round = 0; round < 250; ++round) {
        QString text;
        const int count = 1 + int(rng() % 40);
        for (int i = 0; i < count; ++i) {
            text += pieces[int(rng() % quint32(pieces.size()))];
        }
        // Fixed names that a text may or may not hold, including the empty one, so that lookups
        // which find nothing are compared as well.
        QStringList names = {"", "A", "B", "AB", "A.", ".", "A:B", " ", "x y", "*DefaultA"};
        for (qsizetype at = text.indexOf("*Default"); at >= 0; at = text.indexOf("*Default", at + 1)) {
            // Takes the name between the 8 characters of "*Default" and the next colon. In
            // "*DefaultAB: x" the colon is at 10, so the name has 10 - 0 - 8 = 2 characters, "AB".
            names << text.mid(at + 8, text.indexOf(':', at + 8) - at - 8);
        }
        // One index answers the lookups for all these names, so an earlier lookup must not change
        // a later answer. The plain search goes through the text again for each name.
        PpdDefaultIndex index(text);
        for (const QString& name : names) {
            EXPECT_EQ(index.defaultValue(name), PrinterProcessCommands::findDefaultValueInPPD(text, name))
                << "text " << text.toStdString() << " name " << name.toStdString();
        }
    }
}

// The line rules as plainly written, without possessive repeats or backtracking verbs.
const QString kLineChar = QStringLiteral(R"([^\n\r\x{2028}\x{2029}])");

// The fallback is for a group that took no part in the match. A display name that is there but
// blank is trimmed to an empty string and does not fall back to the name.
QString plainCaptured(const QRegularExpressionMatch& m, int group, const QString& fallback) {
    return m.hasCaptured(group) ? m.captured(group).trimmed() : fallback;
}

// Joins 1 to 14 pieces picked at random, repeats allowed. The list must not be empty, because its
// size is the divisor of the remainder.
QString randomLine(std::mt19937& rng, const QStringList& pieces) {
    QString line;
    const int count = 1 + int(rng() % 14);
    for (int i = 0; i < count; ++i) {
        line += pieces[int(rng() % quint32(pieces.size()))];
    }
    return line;
}

// Compares the parser with simple patterns on 3000 random lines for both kinds of opening line. It
// checks whether a line opens anything at all, and then the name and display name, plus the type
// for options.
TEST(PpdParser, OpenLinesAgreeWithThePlainRules) {
    // The name runs to the first "/" or ":" and may hold spaces and asterisks: "*OpenUI *OpenUI
    // *b: c" opens an option named "OpenUI *b" of type "c". A slash needs text before the colon,
    // so "*OpenUI *a/: x" opens nothing.
    const QRegularExpression openUi(QStringLiteral(R"(\*OpenUI\s+\*([^/:]+)(?:/([^:]+))?:\s*()") + kLineChar +
                                    QStringLiteral("+)"));
    // Unlike an option's name, a group's name may contain colons; it ends at the first slash.
    const QRegularExpression openGroup(QStringLiteral(R"(\*OpenGroup:\s*([^/]+)(?:/()") + kLineChar +
                                       QStringLiteral("+))?"));
    const QStringList pieces = {
        "*OpenUI", "*OpenUI *", " *OpenUI *b: c", "*OpenUI *a/", "*", "/", ":", "/:", ": x", " ", "a", "b", "\r",
        "\t",      "\"",        "*OpenGroup:"};
    std::mt19937 rng(7121);
    for (int round = 0; round < 3000; ++round) {
        const QString tail = randomLine(rng, pieces);
        // The fixed keyword in front keeps the line a candidate whatever the pieces are. The plain
        // rule gets the trimmed line, since the parser trims lines too.
        const QString uiLine = (QStringLiteral("*OpenUI") + tail).trimmed();
        // The closing line is needed because an option still open at the end is dropped, and the
        // count would then be 0 even for a valid line.
        const Parsed ui = parse(uiLine + QStringLiteral("\n*CloseUI:\n"));
        const QRegularExpressionMatch u = openUi.match(uiLine);
        // Fatal, so that [0] below is not read from an empty list when the parser and the plain
        // rule disagree.
        ASSERT_EQ(ui.ungrouped.size(), u.hasMatch() ? 1u : 0u) << uiLine.toStdString();
        if (u.hasMatch()) {
            const QString name = u.captured(1).trimmed();
            EXPECT_EQ(ui.ungrouped[0].name, name) << uiLine.toStdString();
            EXPECT_EQ(ui.ungrouped[0].displayName, plainCaptured(u, 2, name)) << uiLine.toStdString();
            EXPECT_EQ(ui.ungrouped[0].uiType, u.captured(3).trimmed()) << uiLine.toStdString();
        }

        const QString groupLine = (QStringLiteral("*OpenGroup:") + tail).trimmed();
        // Closed for the same reason as the option above: a group left open would not be reported.
        const Parsed group = parse(groupLine + QStringLiteral("\n*CloseGroup:\n"));
        const QRegularExpressionMatch g = openGroup.match(groupLine);
        ASSERT_EQ(group.groups.size(), g.hasMatch() ? 1u : 0u) << groupLine.toStdString();
        if (g.hasMatch()) {
            const QString name = g.captured(1).trimmed();
            EXPECT_EQ(group.groups[0].name, name) << groupLine.toStdString();
            EXPECT_EQ(group.groups[0].displayName, plainCaptured(g, 2, name)) << groupLine.toStdString();
        }
    }
}

// The option is valid in every round, and the generated line inside it is either one choice or
// none. The keyword is fixed while what follows it varies, so the test covers the key, the display
// name and the quoted value.
TEST(PpdParser, ChoiceLinesAgreeWithThePlainRule) {
    const QString name = QStringLiteral("Opt.1+");
    // The name has to be escaped here because its "." and "+" would otherwise act as pattern
    // characters. The rule is tied to the line start and wants white space after the name, so
    // "*Opt.1+a" is another keyword.
    const QRegularExpression choice(QStringLiteral(R"(^\*)") + QRegularExpression::escape(name) +
                                    QStringLiteral(R"re(\s+([^/:\s]+)(?:/([^:]+))?\s*:\s*"([^"]*)")re"));
    const QStringList pieces = {" ", "  ", "a", "b", "/", ":", "\"", "\t", "\r", "x y", "*"};
    std::mt19937 rng(7122);
    for (int round = 0; round < 3000; ++round) {
        const QString line = (QStringLiteral("*") + name + randomLine(rng, pieces)).trimmed();
        const Parsed p = parse(QStringLiteral("*OpenUI *") + name + QStringLiteral(": PickOne\n") + line +
                               QStringLiteral("\n*CloseUI:\n"));
        ASSERT_EQ(p.ungrouped.size(), 1u);
        const QRegularExpressionMatch m = choice.match(line);
        // No match leaves the key empty, which below means that the line must add no choice. One
        // such line is '*Opt.1+ a /b:""': the space ends the key, and a colon would have to follow
        // instead of the slash.
        const QString key = m.hasMatch() ? m.captured(1).trimmed() : QString();
        if (key.isEmpty()) {
            EXPECT_TRUE(p.ungrouped[0].availableValues.empty()) << line.toStdString();
            continue;
        }
        // '*Opt.1+ a/b:""' gives the key "a" shown as "b"; without "/b" the key is shown instead.
        // The flag is false throughout because parse() was given no current choice.
        EXPECT_EQ(p.ungrouped[0].availableValues,
                  (std::vector<PPDPrinterOptionValue>{{key, plainCaptured(m, 2, key), false}}))
            << line.toStdString();
    }
}

TEST(PpdModel, UpdateGroupOptionValueCopies) {
    const PPDPrinterGroup general = generalWithA4();
    // Has the same options as the first group, and the loose option below has the same name too.
    // An update that went by the option name alone would change them as well.
    const PPDPrinterGroup other{QStringLiteral("Other"), QStringLiteral("Other"), general.options};
    const PPDPrinterOption loose{
        QStringLiteral("PageSize"), QStringLiteral("Loose"), QStringLiteral("A4"), {}, std::nullopt};
    const PPDInfo info{QStringLiteral("/x.ppd"), {general, other}, {loose}};
    // A copy to compare with afterwards: the update must return a new value and leave the original
    // as it was.
    const PPDInfo before = info;

    const PPDInfo updated =
        info.updateGroupOptionValue(QStringLiteral("General"), QStringLiteral("PageSize"), QStringLiteral("Letter"));
    EXPECT_EQ(info, before);
    // The selection moves with the value: Letter gains the flag and A4 loses it, while fields such
    // as the type are carried over.
    const PPDPrinterOption& option = updated.groups[0].options[0];
    EXPECT_EQ(option.currentValue, "Letter");
    EXPECT_TRUE(option.availableValues[0].isSelected);
    EXPECT_FALSE(option.availableValues[1].isSelected);
    EXPECT_EQ(option.uiType, "PickOne");
    EXPECT_EQ(updated.groups[1], other);
    EXPECT_EQ(updated.ungroupedOptions, info.ungroupedOptions);
    EXPECT_EQ(updated.ppdPath, info.ppdPath);

    // An unknown group gives an equal copy; a key that is no choice selects nothing.
    EXPECT_EQ(info.updateGroupOptionValue(QStringLiteral("Nowhere"), QStringLiteral("PageSize"), QStringLiteral("A4")),
              info);
    const PPDInfo unknownKey =
        info.updateGroupOptionValue(QStringLiteral("General"), QStringLiteral("PageSize"), QStringLiteral("Tabloid"));
    // The value is stored although no choice has that key, so after an update currentValue need
    // not be one of the available values.
    EXPECT_EQ(unknownKey.groups[0].options[0].currentValue, "Tabloid");
    for (const PPDPrinterOptionValue& value : unknownKey.groups[0].options[0].availableValues) {
        EXPECT_FALSE(value.isSelected);
    }
}

// The options outside every group (all of a driverless queue's) are set like grouped ones and shown as
// a group of their own, named and titled as CUPS's tools show them, even beside a group of that name;
// like those tools they leave out PageRegion, which follows PageSize.
TEST(PpdModel, UngroupedOptionsAreSetAndShownAsTheirOwnGroup) {
    const PPDPrinterGroup general = generalWithA4();
    // Keeps the name PageSize but changes the display name, so the results below show whether the
    // grouped or the loose option was taken.
    PPDPrinterOption loose = general.options[0];
    loose.displayName = QStringLiteral("Loose");
    PPDPrinterOption region = general.options[0];
    region.name = QStringLiteral("PageRegion");
    const PPDInfo info{QStringLiteral("/x.ppd"), {general}, {loose, region}};

    const PPDInfo updated = info.updateUngroupedOptionValue(QStringLiteral("PageSize"), QStringLiteral("Letter"));
    // The group also has a PageSize, and it must keep A4: this update reaches just the options
    // outside the groups.
    EXPECT_EQ(updated.groups, info.groups);
    ASSERT_EQ(updated.ungroupedOptions.size(), 2u);
    EXPECT_EQ(updated.ungroupedOptions[0].currentValue, "Letter");
    EXPECT_EQ(updated.ungroupedOptions[0].displayName, "Loose");
    EXPECT_TRUE(updated.ungroupedOptions[0].availableValues[0].isSelected);
    EXPECT_FALSE(updated.ungroupedOptions[0].availableValues[1].isSelected);
    // Setting PageSize does not change the stored PageRegion, which still says A4. It is left out
    // when the options are listed, not kept in step here.
    EXPECT_EQ(updated.ungroupedOptions[1], region);
    // An unknown name is no error: the result is a copy equal to the original.
    EXPECT_EQ(info.updateUngroupedOptionValue(QStringLiteral("Nothing"), QStringLiteral("A4")), info);

    EXPECT_EQ(updated.ungroupedGroup(), (PPDPrinterGroup{"General", "General", {updated.ungroupedOptions[0]}}));
    // When PageRegion is the one loose option, nothing is left to show, and the result is no group
    // instead of an empty one.
    EXPECT_EQ(PPDInfo({QStringLiteral("/x.ppd"), {general}, {region}}).ungroupedGroup(), std::nullopt);
    // Grouped options come first, then the loose ones without PageRegion: 1 + 1 = 2. The two
    // PageSize entries share a name but are not merged, and they keep their different values, A4
    // and Letter.
    const std::vector<PPDPrinterOption> all = updated.allOptions();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], general.options[0]);
    EXPECT_EQ(all[1], updated.ungroupedOptions[0]);
}

// Lists are written as their counts, not their contents: the group with one option shows "options:
// 1", and that option with two choices shows "availableValues: 2".
TEST(PpdModel, ToStringTexts) {
    const PPDPrinterGroup group = generalWithA4();
    EXPECT_EQ(PPDInfo({QStringLiteral("/p/Label.ppd"), {group}, {}}).toString(),
              "PPDInfo(ppdPath: /p/Label.ppd, groups: 1, ungroupedOptions: 0)");
    EXPECT_EQ(group.toString(), "PrinterGroup(name: General, displayName: General Settings, options: 1)");
    EXPECT_EQ(group.options[0].toString(),
              "PrinterOption(name: PageSize, displayName: Media Size, currentValue: A4, availableValues: 2)");
    EXPECT_EQ(group.options[0].availableValues[0].toString(),
              "PrinterOptionValue(key: Letter, displayName: US Letter, isSelected: false)");
}

}  // namespace
}  // namespace qp
