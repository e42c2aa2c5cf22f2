#include "platform/Platform.h"

#include <QFile>
#include <QtTest>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The kernel's record of the mapping that holds address: where it starts and
// ends, and whether it is marked for large pages ("hg" among its flags).
struct Mapping
{
    bool found = false;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool largePages = false;
};

// The process's mappings as the kernel lists them (a proc file: read whole,
// it reports no size).
QList<QByteArray> SmapsLines()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    return smaps.readAll().split('\n');
}

// A mapping's first line: "start-end perms offset dev inode [name]".
bool ParseRange(const QByteArray& line, std::uintptr_t* start, std::uintptr_t* end)
{
    const int dash = line.indexOf('-');
    const int space = line.indexOf(' ');
    if (dash <= 0 || space <= dash)
        return false;
    bool ok1 = false;
    bool ok2 = false;
    *start = line.left(dash).toULongLong(&ok1, 16);
    *end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
    return ok1 && ok2;
}

// Whether the kernel knows large pages on request at all (built without
// them, it refuses the advice and the memory is ordinary pages). The advice
// is marked on the mapping whatever the system's setting.
bool LargePagesOffered()
{
    return QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
}

bool HasLargePageFlag(const QByteArray& vmFlagsLine)
{
    return vmFlagsLine.simplified().split(' ').contains("hg");
}

Mapping FindMapping(const void* address)
{
    Mapping m;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray& line : SmapsLines()) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        if (ParseRange(line, &start, &end)) {
            inside = start <= at && at < end;
            if (inside) {
                m.found = true;
                m.start = start;
                m.end = end;
            }
        } else if (inside && line.startsWith("VmFlags:")) {
            m.largePages = HasLargePageFlag(line);
        }
    }
    return m;
}

} // namespace

// Large buffers and the heap: where the memory lies, that it asks for large
// pages, and that it holds what is written to it.
class TestLargePages : public QObject
{
    Q_OBJECT

private slots:
    void largeBuffers_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::newRow("one large page") << qulonglong(2u << 20);
        QTest::newRow("1080p picture, a tail in small pages") << qulonglong(3133440);
        QTest::newRow("4K 10-bit picture") << qulonglong(33177600);
        QTest::newRow("less than a page") << qulonglong(100);
    }

    void largeBuffers()
    {
        QFETCH(qulonglong, bytes);
        auto* memory = static_cast<uint8_t*>(platform::MapLargeBuffer(bytes));
        QVERIFY(memory);
        QCOMPARE(reinterpret_cast<std::uintptr_t>(memory) % (2u << 20), std::uintptr_t(0));
        QCOMPARE(memory[0], uint8_t(0));
        QCOMPARE(memory[bytes - 1], uint8_t(0));
        std::memset(memory, 0x5a, bytes);
        QCOMPARE(memory[bytes / 2], uint8_t(0x5a));
        const Mapping m = FindMapping(memory);
        QVERIFY(m.found);
        QCOMPARE(m.largePages, LargePagesOffered());
        // The mapping is the buffer's pages, no more: nothing before it, no
        // page after it.
        QCOMPARE(m.start, reinterpret_cast<std::uintptr_t>(memory));
        QCOMPARE(m.end - m.start, std::uintptr_t((bytes + 4095) / 4096 * 4096));
        platform::UnmapLargeBuffer(memory, bytes);
        QVERIFY(!FindMapping(memory).found);
    }

    void nothingForNothing()
    {
        QVERIFY(!platform::MapLargeBuffer(0));
        platform::UnmapLargeBuffer(nullptr, 4096); // no effect
    }

    // Advice on a block of the allocator's: the whole large pages inside it
    // are marked, the partial page before them is left as it was, and the
    // block keeps its bytes.
    void adviceOnAnAllocatedBlock()
    {
        const std::size_t bytes = 16u << 20; // mapped by the allocator on its own
        auto* block = static_cast<uint8_t*>(std::malloc(bytes));
        QVERIFY(block);
        std::memset(block, 0x33, 4096);
        const auto first = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t aligned = (first + (2u << 20) - 1) / (2u << 20) * (2u << 20);
        platform::AdviseLargePages(block, bytes);
        QCOMPARE(FindMapping(reinterpret_cast<void*>(aligned)).largePages, LargePagesOffered());
        if (aligned > first)
            QVERIFY(!FindMapping(block).largePages);
        QCOMPARE(block[4095], uint8_t(0x33));
        std::memset(block, 0x44, bytes);
        QCOMPARE(block[bytes - 1], uint8_t(0x44));
        std::free(block);

        // Nothing to mark: no memory, or less than one whole large page.
        platform::AdviseLargePages(nullptr, bytes);
        uint8_t small[4096] = {};
        platform::AdviseLargePages(small, sizeof small);
        QVERIFY(!FindMapping(small).largePages);
    }

    // After PrepareHeap the heap has grown by a whole step, part of it marked
    // for large pages; medium blocks come from it, and the step stays when
    // they are freed.
    void heapInLargePages()
    {
        platform::PrepareHeap();
        const HeapState grown = ReadHeap();
        QVERIFY2(grown.bytes >= (60u << 20), "the heap grew by a whole step");
        QCOMPARE(grown.largePages, LargePagesOffered());

        void* medium = std::malloc(1 << 20); // below the mapping threshold
        QVERIFY(medium);
        QVERIFY(ReadHeap().Holds(medium));
        std::memset(medium, 1, 1 << 20);
        std::free(medium);
        QVERIFY(ReadHeap().bytes >= (60u << 20));
    }

private:
    struct HeapState
    {
        std::uintptr_t bytes = 0;
        bool largePages = false;
        QList<QPair<std::uintptr_t, std::uintptr_t>> ranges;
        bool Holds(const void* p) const
        {
            const auto at = reinterpret_cast<std::uintptr_t>(p);
            for (const auto& [start, end] : ranges)
                if (start <= at && at < end)
                    return true;
            return false;
        }
    };

    static HeapState ReadHeap()
    {
        HeapState heap;
        bool inHeap = false;
        for (const QByteArray& line : SmapsLines()) {
            std::uintptr_t start = 0;
            std::uintptr_t end = 0;
            if (ParseRange(line, &start, &end)) {
                inHeap = line.trimmed().endsWith("[heap]");
                if (inHeap) {
                    heap.bytes += end - start;
                    heap.ranges.append({start, end});
                }
            } else if (inHeap && line.startsWith("VmFlags:") && HasLargePageFlag(line)) {
                heap.largePages = true;
            }
        }
        return heap;
    }
};

QTEST_GUILESS_MAIN(TestLargePages)
#include "tst_largepages.moc"
