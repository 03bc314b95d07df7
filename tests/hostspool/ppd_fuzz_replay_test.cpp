// The PPD parser on its fuzz corpus, on byte mutations of it, and on hostile texts built here:
// megabyte lines without line ends, thousands of unclosed groups and options, NUL bytes, pattern
// characters in names and carriage returns as the only line ends. Each must parse (the CTest time
// limit catches a parse that does not end) and keep the parser's rules.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <random>

#include "hostspool/ppd_fuzz_body.h"

namespace qp {
namespace {

// Joined from string literals at compile time, so QP_FIXTURES_DIR must be defined as a quoted
// string.
const QString kCorpus = QStringLiteral(QP_FIXTURES_DIR "/hostspool/ppd_corpus");

// Uses EXPECT because the fatal ASSERT form cannot be used in a function that returns a value. A
// file that does not open is recorded as a failure, and the caller goes on with empty bytes.
QByteArray readFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Passes the size explicitly, so NUL bytes inside the input reach the parser instead of ending it.
// The label is what identifies the failing input in the output.
void expectParses(const QByteArray& bytes, const std::string& label) {
    EXPECT_TRUE(fuzz::parsePpd(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()))) << label;
}

TEST(PpdFuzzReplay, Corpus) {
    const QDir dir(kCorpus);
    const QStringList files = dir.entryList(QDir::Files);
    // Without a minimum, a wrong or empty corpus directory would pass with the loop never entered.
    ASSERT_GE(files.size(), 2);
    for (const QString& name : files) {
        expectParses(readFile(dir.filePath(name)), name.toStdString());
    }
}

TEST(PpdFuzzReplay, ByteMutations) {
    const QDir dir(kCorpus);
    std::vector<QByteArray> seeds;
    for (const QString& name : dir.entryList(QDir::Files)) {
        seeds.push_back(readFile(dir.filePath(name)));
    }
    // Must be fatal: the seed is picked with a remainder by seeds.size(), which would divide by
    // zero.
    ASSERT_FALSE(seeds.empty());
    // A fixed seed, so the round number in a failure message leads back to the same bytes when the
    // same build runs on an unchanged corpus.
    std::mt19937 rng(20261216);
    // The NUL written near the end belongs to the choices. The array size counts it, where strlen
    // would stop there, and the "- 1" below leaves out just the terminator that the compiler adds.
    const char alphabet[] = "*:/\" \t\r\n%.+()[]{}|\\^$?OpenUICloseGroupDefault\x00\xff";
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 6);
        // A removal can empty the array, and the position is a remainder by its size, so the edits
        // stop there.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype pos = qsizetype(rng() % quint32(bytes.size()));
            switch (rng() % 4) {
                case 0:
                    bytes[pos] = alphabet[rng() % (sizeof alphabet - 1)];
                    break;
                case 1:
                    bytes.remove(pos, qsizetype(1 + rng() % 16));
                    break;
                case 2:
                    bytes.insert(pos, alphabet[rng() % (sizeof alphabet - 1)]);
                    break;
                default:  // a stretch copied elsewhere
                    // mid() returns a copy, so the stretch of up to 64 bytes is not disturbed by
                    // being inserted into the array it came from.
                    bytes.insert(qsizetype(rng() % quint32(bytes.size())), bytes.mid(pos, qsizetype(1 + rng() % 64)));
                    break;
            }
        }
        expectParses(bytes, "mutation round " + std::to_string(round));
    }
}

// Adds whole pieces until the size is reached, so the result may run over by less than one piece,
// which the reserve allows for. The 11 bytes of "*OpenUI *a/" give 95326 copies for a megabyte,
// 1048586 bytes. The piece must not be empty, or the loop would not end.
QByteArray repeated(const QByteArray& piece, qsizetype totalBytes) {
    QByteArray out;
    out.reserve(totalBytes + piece.size());
    while (out.size() < totalBytes) {
        out += piece;
    }
    return out;
}

constexpr qsizetype kMegabyte = 1024 * 1024;

// The texts give a rule a megabyte to scan for a delimiter that is absent, far away or repeated.
// They are over the 64 * 1024 limit in parsePpd, so defaults are not compared with the plain
// search here; the key and selection rules still are.
TEST(PpdFuzzReplay, MegabyteLinesWithoutLineEnds) {
    const QByteArray opened = "*OpenUI *Long: PickOne\n";
    const struct {
        const char* label;
        QByteArray text;
    } cases[] = {
        {"open ui names without a colon", repeated("*OpenUI *a/", kMegabyte)},
        {"open ui names before one colon", "*OpenUI" + repeated(" *OpenUI *a/", kMegabyte) + "/:"},
        {"open ui colon at the end", repeated("*OpenUI *a ", kMegabyte) + ":"},
        {"open group slashes", "*OpenGroup:" + repeated("/", kMegabyte)},
        {"open group text", "*OpenGroup: " + repeated("ab ", kMegabyte)},
        {"choice with spaces before the colon", opened + "*Long a/" + repeated(" ", kMegabyte) + ":x\n*CloseUI:\n"},
        {"choice without a closing quote", opened + "*Long a/b: \"" + repeated("x", kMegabyte) + "\n*CloseUI:\n"},
        {"defaults without colons", repeated("*Default", kMegabyte) + ":\n" + opened + "*CloseUI:\n"},
        {"comment", "*%" + repeated("*OpenUI *x: y", kMegabyte)},
    };
    for (const auto& c : cases) {
        expectParses(c.text, c.label);
    }
}

TEST(PpdFuzzReplay, ThousandsOfUnclosedAndClosedOptions) {
    QByteArray unclosed;
    // One long run in which "*Default" occurs again and again before a single colon, so many
    // possible keys share the one value.
    QByteArray closed = "*Default" + repeated("*Default", 256 * 1024) + ": shared\n";
    for (int i = 0; i < 20000; ++i) {
        const QByteArray n = QByteArray::number(i);
        unclosed += "*OpenGroup: G" + n + "\n*OpenUI *O" + n + "/Option " + n + ": PickOne\n*O" + n + " A: \"\"\n";
        // Distinct names, each looked up among the defaults.
        closed += "*OpenUI *Name" + n + ": PickOne\n*DefaultName" + n + ": V" + n + "\n*CloseUI: *Name" + n + "\n";
    }
    expectParses(unclosed, "unclosed");
    expectParses(closed, "closed");

    // Parsed a second time because expectParses does not hand back the model. Option 12345 must
    // carry its own default, which stands after its *OpenUI line, so defaults are found wherever
    // they are in the text.
    std::vector<PPDPrinterGroup> groups;
    std::vector<PPDPrinterOption> options;
    PrinterProcessCommands::parsePPDContent(QString::fromLatin1(closed), {}, groups, options);
    ASSERT_EQ(options.size(), 20000u);
    EXPECT_EQ(options[12345].currentValue, "V12345");
}

TEST(PpdFuzzReplay, NulBytesPatternCharactersAndCarriageReturns) {
    const QByteArray fixture = readFile(kCorpus + QStringLiteral("/label_queue.ppd"));
    QByteArray withNuls = fixture;
    // Overwrites bytes 7, 20, 33 and so on, which puts NULs inside keywords, names and values
    // alike without changing the length.
    for (qsizetype i = 7; i < withNuls.size(); i += 13) {
        withNuls[i] = '\0';
    }
    expectParses(withNuls, "nul bytes");
    // Copies the fixture first, because replace() edits the array it is called on.
    expectParses(repeated(QByteArray(fixture).replace('\n', '\r'), kMegabyte), "carriage returns only");

    // Pattern characters in option names stay literal text.
    const QByteArray names[] = {"(a|b)*", "[^x]+", "\\E.*\\Q", "a{1000}", "(*ACCEPT)", "$^", "\\"};
    for (const QByteArray& name : names) {
        // The last line before *CloseUI has the name with an "x" added, so its choice Z must not
        // appear. Read as patterns, "a{1000}" would ask for a thousand letters, "(*ACCEPT)" would
        // be a verb, and "\E" would end a quoted stretch.
        const QByteArray text = "*Default" + name + ": D\n*OpenUI *" + name + ": PickOne\n*" + name +
                                " K/Key: \"\"\n*" + name + "x Z: \"\"\n*CloseUI:\n";
        std::vector<PPDPrinterGroup> groups;
        std::vector<PPDPrinterOption> options;
        PrinterProcessCommands::parsePPDContent(QString::fromLatin1(text), {}, groups, options);
        ASSERT_EQ(options.size(), 1u) << name.constData();
        EXPECT_EQ(options[0].name, QString::fromLatin1(name));
        EXPECT_EQ(options[0].currentValue, "D") << name.constData();
        EXPECT_EQ(options[0].availableValues, (std::vector<PPDPrinterOptionValue>{{"K", "Key", false}}))
            << name.constData();
    }
}

}  // namespace
}  // namespace qp
