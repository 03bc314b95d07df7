// Replays the bridge codec fuzzer's corpus and simple mutations of it: every input is read or
// refused, and what is read writes back to a stable form.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "feasy_ble/ble_bridge_fuzz_body.h"

using namespace qp;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

bool survives(const QByteArray& b) {
    return fuzz::decodeBridgeMessage(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
}

TEST(BleBridgeFuzzReplay, CorpusTruncationsAndByteChanges) {
    const QDir dir(QStringLiteral(QP_FIXTURES_DIR "/ble_bridge/fuzz_corpus"));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        const QByteArray seed = readFile(dir.filePath(name));
        EXPECT_TRUE(survives(seed)) << name.toStdString();
        for (qsizetype cut = 0; cut < seed.size(); ++cut)
            EXPECT_TRUE(survives(seed.left(cut))) << name.toStdString() << " cut " << cut;
        for (qsizetype i = 0; i < seed.size(); ++i) {
            for (int v : {0x00, 0x07, 0x0c, 0x81, 0x86, 0x8c, 0xfe, 0xff}) {
                QByteArray changed = seed;
                changed[i] = static_cast<char>(v);
                EXPECT_TRUE(survives(changed)) << name.toStdString() << " byte " << i << " = " << v;
            }
        }
    }
}

TEST(BleBridgeFuzzReplay, Regressions) {
    const QDir dir(QStringLiteral(QP_FIXTURES_DIR "/ble_bridge/regressions"));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) EXPECT_TRUE(survives(readFile(dir.filePath(name)))) << name.toStdString();
}

// Nesting is bounded whatever kinds it mixes: lists, records (a record holds its field list) and
// enumerations (which hold their index value), in both bridges' codecs.
TEST(BleBridgeFuzzReplay, DeepNestingIsRefused) {
    constexpr int kOver = StandardMessageCodec::kMaxNesting + 1;
    const QByteArray list("\x0c\x01", 2);
    const QByteArray records =
        readFile(QStringLiteral(QP_FIXTURES_DIR "/ble_bridge/regressions/nested-records-stack-overflow.bin"));
    ASSERT_GT(records.size(), kOver);
    // 0x81 is a record in both codecs; 0x83 an enumeration (IVT) and a record (Feasy).
    const QByteArray cases[] = {
        list.repeated(kOver) + QByteArray(1, '\0'),
        records,
        (QByteArray("\x81", 1) + list).repeated(kOver / 2 + 1) + QByteArray(1, '\0'),
        QByteArray("\x83", 1).repeated(kOver) + QByteArray(1, '\0'),
    };
    const StandardCodecExtension* codecs[] = {&IvtBleCodec::instance(), &feasy_ble::FeasyBleCodec::instance()};
    for (const StandardCodecExtension* codec : codecs) {
        for (const QByteArray& deep : cases) {
            try {
                StandardMessageCodec::decodeMessage(deep, codec);
                ADD_FAILURE() << "read " << deep.left(8).toHex().toStdString();
            } catch (const FormatException& e) {
                EXPECT_STREQ(e.what(), "Message corrupted: lists, maps and records nested deeper than 512 levels")
                    << deep.left(8).toHex().toStdString();
            }
        }
    }
}

}  // namespace
