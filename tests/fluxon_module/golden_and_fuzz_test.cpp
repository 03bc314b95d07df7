// The golden item list (every kind in canonical form) and the corpus replay of the item reader.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <random>

#include "label_item_fuzz_body.h"

namespace qp {
namespace {

// Reports an unreadable file without ending the test, since ASSERT is not possible in a function
// with a return value. The caller then carries on with empty bytes.
QByteArray readFixture(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return {};
    }
    return f.readAll();
}

// The macro must expand to a string literal, because it is joined with the path at compile time.
const QString kGolden = QStringLiteral(QP_FIXTURES_DIR "/label_items/golden_items.json");

TEST(GoldenItems, ReadAndWriteBackByteIdentical) {
    const QByteArray text = readFixture(kGolden);
    const ojson list = ojson::parse(text.toStdString());
    ASSERT_TRUE(list.is_array());
    ojson written = ojson::array();
    QSet<EditType> kinds;
    for (const auto& element : list) {
        const DrawAttributeItem item = DrawAttributeItem::fromJson(element);
        kinds.insert(item.editType);
        written.push_back(item.toJson());
    }
    // dump(2) indents by two spaces and writes no final newline, so one is added and the fixture
    // must end in exactly one. Comparing text instead of parsed values also pins down key order
    // and the spelling of numbers.
    EXPECT_EQ(written.dump(2) + "\n", text.toStdString());
    // Every kind that is stored in documents is in the list (the selection box never is).
    for (const auto& e : kEditTypeTable.entries) {
        // The loop runs over the table itself, so a kind added there fails here until the golden
        // list has an item for it or it is exempted like the box and the two debug marks.
        if (e.value != EditType::multipleBox && e.value != EditType::debugMarkBoxTr &&
            e.value != EditType::debugMarkBoxBl) {
            EXPECT_TRUE(kinds.contains(e.value)) << e.name;
        }
    }
}

TEST(GoldenItems, ReadValuesMatchTheDocument) {
    const ojson list = ojson::parse(readFixture(kGolden).toStdString());
    QList<DrawAttributeItem> items;
    for (const auto& element : list) {
        items << DrawAttributeItem::fromJson(element);
    }
    using namespace DrawAttributesItemArg;
    ASSERT_GE(items.size(), 9);
    EXPECT_TRUE(isRealText(items[0]));
    EXPECT_EQ(items[0].textItem->fontRef->source, VekFontSource::cloud);
    EXPECT_EQ(items[0].textItem->excelDataItem->cellName.displayName, QString::fromUtf8("名称"));
    // Qt packs the value as alpha, red, green, blue: 0x80 is an alpha of 128 out of 255, on pure
    // red.
    EXPECT_EQ(quint32(items[0].color.rgba()), 0x80FF0000u);
    EXPECT_TRUE(isRealOneCode(items[1]));
    EXPECT_TRUE(isRealCodeSerial(items[2]));
    EXPECT_TRUE(isRealSerialNumber(items[3]));
    // A start number that is not digits counts as 0 with its width; the text is kept as stored.
    EXPECT_EQ(VekSerialNumberItemArg::showTextString(*items[3].serialNumberItem), "A00B");
    EXPECT_EQ(items[3].serialNumberItem->startNumber, "x9");
    EXPECT_TRUE(isRealDate(items[4]));
    // QDateTime stops at milliseconds, so this part would be lost if the stored time went through
    // it alone.
    EXPECT_EQ(items[4].dateItem->hmsDateTime.microsecond, 456);
    EXPECT_TRUE(items[4].dateItem->hmsDateTime.isUtc());
    EXPECT_TRUE(isRealDateRealTime(items[5]));
    EXPECT_TRUE(isRealShape(items[6]));
    EXPECT_EQ(VeKShapeItemArg::dashValuesList(*items[6].shapeItem), (QList<double>{2, 1.5}));
    EXPECT_TRUE(isRealPicture(items[8]));
    EXPECT_TRUE(isRealPicture(items[9]));
    // Fatal on purpose, because a picture without an algorithm would make the next check
    // pointless. The picture before it in the list is the counterpart that was never given one.
    ASSERT_TRUE(items[9].pictureItem->imageModel.ditherAlg);
    EXPECT_TRUE(items[9].pictureItem->imageModel.afterDitherImageModel);
    EXPECT_FALSE(items[8].pictureItem->imageModel.ditherAlg);
    EXPECT_TRUE(isRealMaterial(items[11]));
    EXPECT_TRUE(isRealMaterial(items[10]));
}

void expectReads(const QByteArray& bytes, const std::string& label) {
    // True cannot mean that the input was accepted, because the byte mutations below also send in
    // text that is no longer JSON. The label goes into the failure message, so the offending input
    // can be found.
    EXPECT_TRUE(fuzz::readLabelItems(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())))
        << label;
}

TEST(LabelItemFuzzReplay, Corpus) {
    const QDir dir(QStringLiteral(QP_FIXTURES_DIR "/label_items/fuzz_corpus"));
    const QStringList files = dir.entryList(QDir::Files);
    // A missing folder also yields an empty list, and the loop would then pass without reading
    // anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        expectReads(readFixture(dir.filePath(name)), name.toStdString());
    }
    expectReads(readFixture(kGolden), "golden");
}

// Every key of every golden item, and every key one level down in its payloads, replaced by each
// value of another JSON type.
TEST(LabelItemFuzzReplay, TypeSwapsOfEveryKey) {
    const ojson list = ojson::parse(readFixture(kGolden).toStdString());
    // Eighteen values per key. Among them are 2^64 - 1, which does not fit a signed 64-bit
    // integer, the smallest such integer, doubles close to their limit, and strings such as
    // "1e999" that overflow if turned into a number.
    const ojson replacements = ojson::parse(
        R"([null, true, 0, -1, 1.5, -1e308, 1e308, 18446744073709551615, -9223372036854775808, "", "x", "NaN", "1e999",
            " 12 ", [], [1, "a"], {}, {"a": null}])");
    int reads = 0;
    for (const auto& item : list) {
        for (auto it = item.begin(); it != item.end(); ++it) {
            for (const auto& r : replacements) {
                // A fresh copy each time, so only one key differs from the golden item. It also
                // leaves the item itself untouched, which keeps the iterators over it valid.
                ojson changed = item;
                changed[it.key()] = r;
                const std::string text = changed.dump();
                expectReads(QByteArray::fromStdString(text), text);
                ++reads;
            }
            // Only objects have keys to replace one level down; arrays and plain values were
            // already covered as a whole.
            if (!it.value().is_object()) {
                continue;
            }
            for (auto inner = it.value().begin(); inner != it.value().end(); ++inner) {
                for (const auto& r : replacements) {
                    ojson changed = item;
                    changed[it.key()][inner.key()] = r;
                    const std::string text = changed.dump();
                    expectReads(QByteArray::fromStdString(text), text);
                    ++reads;
                }
            }
        }
    }
    // Guards against a golden list that has shrunk until the loops hardly run. At 18 reads per
    // key, 56 keys give 1008 and are just enough.
    EXPECT_GT(reads, 1000);
}

// Byte-level mutations of the golden list with a fixed seed: flips, cuts and insertions.
TEST(LabelItemFuzzReplay, ByteMutations) {
    const QByteArray golden = readFixture(kGolden);
    // The standard fixes the sequence of mt19937 for a given seed, and the plain remainders below
    // keep it the same on every platform, which the standard distributions would not. All rounds
    // share this generator, so one extra draw changes every later round.
    std::mt19937 rng(20240501);
    // Mostly characters that mean something in JSON, so that many edits hit its structure instead
    // of only altering text.
    const char alphabet[] = "{}[]\":,0123456789.-eE+ntrufalsxyz\\/u";
    for (int round = 0; round < 1500; ++round) {
        QByteArray bytes = golden;
        const int edits = 1 + int(rng() % 4);
        // Cuts can use up the bytes, and a remainder by a size of 0 would be undefined, so the
        // loop stops on an empty array.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype pos = qsizetype(rng() % quint32(bytes.size()));
            switch (rng() % 3) {
                case 0:
                    // sizeof counts the terminating zero of the literal, so subtracting 1 keeps it
                    // from being drawn.
                    bytes[pos] = alphabet[rng() % (sizeof alphabet - 1)];
                    break;
                case 1:
                    // Takes out 1 to 8 bytes. Near the end fewer may be left, and QByteArray then
                    // removes just those.
                    bytes.remove(pos, qsizetype(1 + rng() % 8));
                    break;
                default:
                    bytes.insert(pos, alphabet[rng() % (sizeof alphabet - 1)]);
                    break;
            }
        }
        // The round number is enough to find a failing input again, because rerunning the test
        // repeats the same edits.
        expectReads(bytes, "mutation round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace qp
