// Replays the bridge codec fuzzer's corpus and simple mutations of it: every input is read or
// refused, and what is read writes back to a stable form.
#include "feasy_ble/ble_bridge_fuzz_body.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qp;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

bool survives(const QByteArray& b)
{
    return fuzz::decodeBridgeMessage(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
}

TEST(BleBridgeFuzzReplay, CorpusTruncationsAndByteChanges)
{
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

TEST(BleBridgeFuzzReplay, DeepNestingIsRefused)
{
    const QByteArray deep = QByteArray("\x0c\x01", 2).repeated(StandardMessageCodec::kMaxNesting + 1) + QByteArray(1, '\0');
    EXPECT_THROW(StandardMessageCodec::decodeMessage(deep, &IvtBleCodec::instance()), FormatException);
}

}  // namespace
