// The store's record codec: what a header line carries, that a damaged header is refused on its own, and that the
// records of earlier builds are still read.
#include "pop3_upstream/store_record.h"

#include <QTest>

using namespace postern;
using namespace postern::store;

namespace {

const QByteArray Message = "Subject: hello\r\n\r\n.a line with a dot\r\nbody\r\n";

QByteArray hex16(quint64 value) {
    return QByteArray::number(value, 16).rightJustified(16, '0');
}

// A header as the earlier build wrote it: no checksum of its own, the message's seeded with the fields after it.
QByteArray earlierHeader(quint64 sequence, const QByteArray& uid, const QByteArray& localUid, const QByteArray& bytes) {
    const QByteArray tail = QByteArray::number(sequence) + ' ' + QByteArray::number(bytes.size()) + ' ' + uid.toHex() +
                            ' ' + localUid.toHex();
    return "postern-message 1 " + hex16(checksum(bytes, checksum(tail))) + ' ' + tail + '\n';
}

// The header with one character of a field changed to another that keeps the line well formed.
QByteArray withField(QByteArray header, int field) {
    const QByteArrayList fields = header.trimmed().split(' ');
    qsizetype at = 0;
    for (int i = 0; i < field; ++i)
        at += fields.at(i).size() + 1;
    char& c = header[at + fields.at(field).size() - 1];
    c = c == '1' ? '2' : '1';
    return header;
}

} // namespace

class TestStoreRecord : public QObject {
    Q_OBJECT
private slots:
    void headerCarriesItsFields();
    void damagedHeaderIsRefused_data();
    void damagedHeaderIsRefused();
    void earlierRecordsAreRead();
    void removedMarkKeepsTheHeader();
};

void TestStoreRecord::headerCarriesItsFields() {
    const QByteArray uid(70, 'u');
    const QByteArray header = encodeHeader(42, uid, "0123456789abcdef", Message);
    QVERIFY(header.endsWith('\n'));
    QVERIFY(header.size() <= MaxHeaderBytes);
    const std::optional<RecordHeader> h = parseHeader(QByteArray(header + Message));
    QVERIFY(h);
    QCOMPARE(h->version, 2);
    QVERIFY(!h->removed);
    QCOMPARE(h->length, header.size());
    QCOMPARE(h->sequence, quint64(42));
    QCOMPARE(h->size, Message.size());
    QCOMPARE(h->uid, uid);
    QCOMPARE(h->localUid, QByteArray("0123456789abcdef"));
    QVERIFY(matches(*h, Message));
    QVERIFY(!matches(*h, QByteArray(Message.left(Message.size() - 1) + 'x')));
    // No id longer than the one rule for unique-ids.
    QVERIFY(!parseHeader(encodeHeader(1, QByteArray(71, 'u'), "l", Message)));
}

// Fields: 0 magic, 1 version, 2 checksum, 3 header checksum, 4 sequence, 5 size, 6 uid, 7 local uid. A digit changed
// in any field the header checksum covers is refused when the header is read, before the message is: the store
// then never lists an id the host never had. A changed message checksum shows only against the message.
void TestStoreRecord::damagedHeaderIsRefused_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("parses");
    QTest::newRow("message checksum") << 2 << true;
    QTest::newRow("header checksum") << 3 << false;
    QTest::newRow("sequence") << 4 << false;
    QTest::newRow("size") << 5 << false;
    QTest::newRow("host's unique-id") << 6 << false;
    QTest::newRow("local unique-id") << 7 << false;
}

void TestStoreRecord::damagedHeaderIsRefused() {
    QFETCH(int, field);
    QFETCH(bool, parses);
    const QByteArray header = encodeHeader(7, "uid-17", "abcdef0123456789", Message);
    const QByteArray damaged = withField(header, field);
    QVERIFY(damaged != header);
    const std::optional<RecordHeader> h = parseHeader(damaged);
    QCOMPARE(h.has_value(), parses);
    if (h)
        QVERIFY(!matches(*h, Message));
}

void TestStoreRecord::earlierRecordsAreRead() {
    const QByteArray header = earlierHeader(9, "uid-9", "localid", Message);
    const std::optional<RecordHeader> h = parseHeader(QByteArray(header + Message));
    QVERIFY(h);
    QCOMPARE(h->version, 1);
    QCOMPARE(h->sequence, quint64(9));
    QCOMPARE(h->uid, QByteArray("uid-9"));
    QCOMPARE(h->localUid, QByteArray("localid"));
    QVERIFY(matches(*h, Message));
    // Their header is checked with the message: a changed local id no longer matches it.
    const std::optional<RecordHeader> changed = parseHeader(withField(header, 6));
    QVERIFY(changed);
    QVERIFY(!matches(*changed, Message));
}

void TestStoreRecord::removedMarkKeepsTheHeader() {
    for (QByteArray header : {encodeHeader(3, "u", "l", Message), earlierHeader(3, "u", "l", Message)}) {
        header.replace(0, RemovedMark.size(), RemovedMark.toByteArray());
        const std::optional<RecordHeader> h = parseHeader(header);
        QVERIFY(h);
        QVERIFY(h->removed);
        QCOMPARE(h->size, Message.size());
    }
}

QTEST_GUILESS_MAIN(TestStoreRecord)
#include "tst_storerecord.moc"
