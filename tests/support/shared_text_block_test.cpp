#include "support/shared_text_block.h"

#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace tovalit {
namespace {

TEST(SharedTextBlock, EachTextTakenIsAStringOfItsOwnInEveryUse) {
    const QByteArray texts[] = {"", "plain", "今天下午三点讨论部署方案", "👍🏽 e\xcc\x81", "x"};
    // Sealed in an allocation of its own, or into a chunk that another
    // block's text shares.
    for (const bool intoChunks : {false, true}) {
        SCOPED_TRACE(intoChunks ? "sealed into a shared chunk" : "sealed alone");
        std::vector<QString> taken;
        QString neighbour;
        {
            std::optional<SharedTextChunks> chunks;
            if (intoChunks) {
                chunks.emplace(0);
                SharedTextBlock before;
                const auto range = before.appendUtf8("前一块的文字");
                before.seal(&*chunks);
                neighbour = before.take(*range);
            }
            SharedTextBlock block;
            std::vector<SharedTextBlock::Range> ranges;
            for (const QByteArray &text : texts) {
                const auto range = block.appendUtf8(text);
                ASSERT_TRUE(range) << text.constData();
                EXPECT_EQ(block.view(*range), QString::fromUtf8(text));
                ranges.push_back(*range);
            }
            block.seal(chunks ? &*chunks : nullptr);
            for (const SharedTextBlock::Range &range : ranges)
                taken.push_back(block.take(range));
            block.clear();
        }
        // Read after the block (and the chunks) let go, each with the NUL a
        // QString ends with (C interfaces take utf16() as a NUL-ended text).
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i], QString::fromUtf8(texts[i]));
            EXPECT_EQ(taken[i].utf16()[taken[i].size()], 0);
        }
        EXPECT_TRUE(taken[0].isEmpty());

        // Changed, a text grows or shrinks alone; its copies and neighbours
        // keep theirs, as long as any of them lives.
        QString copy = taken[2];
        taken[2].append(QStringLiteral("，明天继续"));
        taken[3].chop(1);
        taken[1].replace(0, 1, QStringLiteral("P"));
        EXPECT_EQ(copy, QStringLiteral("今天下午三点讨论部署方案"));
        EXPECT_EQ(taken[2], QStringLiteral("今天下午三点讨论部署方案，明天继续"));
        EXPECT_EQ(taken[1], QStringLiteral("Plain"));
        EXPECT_EQ(taken[4], QStringLiteral("x"));
        // The last one holding the block may grow in place over texts that
        // are gone, never over one that lives.
        QString last = taken[4];
        taken.clear();
        last.append(QString(500, u'y'));
        EXPECT_EQ(last, QStringLiteral("x") + QString(500, u'y'));
        EXPECT_EQ(copy, QStringLiteral("今天下午三点讨论部署方案"));
        if (intoChunks) {
            EXPECT_EQ(neighbour, QStringLiteral("前一块的文字"));
        }
    }
}

TEST(SharedTextBlock, BlocksSealedIntoChunksFromManyThreadsKeepEveryText) {
    // The smallest chunks, so that many fill up while threads seal into
    // them; one block is larger than a chunk.
    constexpr int threads = 8;
    constexpr int blocksEach = 60;
    const auto textOf = [](int block, int index) {
        if (block == 77 && index == 0)
            return QString(40'000, u'长');
        return QStringLiteral("第%1块第%2条").arg(block).arg(index).repeated(1 + index % 7);
    };
    std::vector<std::vector<QString>> taken(threads * blocksEach);
    {
        SharedTextChunks chunks(0);
        std::vector<std::thread> sealing;
        for (int t = 0; t < threads; ++t) {
            sealing.emplace_back([&, t] {
                SharedTextBlock block;
                for (int b = t * blocksEach; b < (t + 1) * blocksEach; ++b) {
                    std::vector<SharedTextBlock::Range> ranges;
                    for (int i = 0; i < 20; ++i)
                        ranges.push_back(*block.appendUtf8(textOf(b, i).toUtf8()));
                    block.seal(&chunks);
                    for (const SharedTextBlock::Range &range : ranges)
                        taken[std::size_t(b)].push_back(block.take(range));
                    block.clear();
                }
            });
        }
        for (std::thread &thread : sealing)
            thread.join();
    }
    for (int b = 0; b < threads * blocksEach; ++b) {
        for (int i = 0; i < 20; ++i) {
            const QString &text = taken[std::size_t(b)][std::size_t(i)];
            ASSERT_EQ(text, textOf(b, i)) << b << " " << i;
            ASSERT_EQ(text.utf16()[text.size()], 0) << b << " " << i;
        }
    }
}

TEST(SharedTextBlock, BytesThatAreNoUtf8AddNothing) {
    SharedTextBlock block;
    const auto before = block.appendUtf8("ab");
    for (const QByteArray &bad : {QByteArray("\xc0\xaf"), QByteArray("\xed\xa0\x80"),
                                  QByteArray("\xe4\xbd"), QByteArray("\xf4\x90\x80\x80")}) {
        EXPECT_FALSE(block.appendUtf8(bad)) << bad.toHex().constData();
    }
    const auto after = block.appendUtf8("cd");
    ASSERT_TRUE(before && after);
    block.seal();
    EXPECT_EQ(block.take(*before), QStringLiteral("ab"));
    EXPECT_EQ(block.take(*after), QStringLiteral("cd"));
    EXPECT_EQ(after->offset, before->offset + 3);
}

} // namespace
} // namespace tovalit
