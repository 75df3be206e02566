#include <QScopedPointer>
#include <QtTest>

#include "ndefcorpus.h"

#include "../../platform/ndef/ndefmessageparser_p.h"
#include "ndefmessage.h"
#include "ndefrecord.h"
#include "ndefrecordtype.h"
#include "ndefwriter.h"
#include "smartposterndefrecord.h"
#include "textndefrecord.h"
#include "urindefrecord.h"

Q_DECLARE_METATYPE(NdefWriter::Record)

namespace {

QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

// Whether the data parses as a message; the message itself is discarded.
bool isWellFormed(const QByteArray& data)
{
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    return !message.isNull();
}

// A long-form record header with the given flags, followed by type and payload.
QByteArray longRecord(quint8 header, const QByteArray& type, const QByteArray& payload)
{
    QByteArray out;
    out.append(char(header));
    out.append(char(type.size()));
    const quint32 length = quint32(payload.size());
    out.append(char(length >> 24));
    out.append(char(length >> 16));
    out.append(char(length >> 8));
    out.append(char(length));
    out += type;
    out += payload;
    return out;
}

} // namespace

class TestNdefMessage : public QObject
{
    Q_OBJECT

private slots:
    // Message framing
    void emptyDataIsMessageWithoutRecords();
    void shortRecordIsParsed();
    void longRecordIsParsed();
    void idLengthFlagGivesId();
    void recordsKeepTagOrder();
    void lengthBeyondDataIsRejected_data();
    void lengthBeyondDataIsRejected();
    void maximumLongPayloadLengthIsRejectedWithoutOverflow();
    void firstRecordWithoutMessageBeginIsRejected_data();
    void firstRecordWithoutMessageBeginIsRejected();
    void messageBeginOnLaterRecordIsRejected();
    void lastRecordWithoutMessageEndIsRejected_data();
    void lastRecordWithoutMessageEndIsRejected();
    void dataAfterMessageEndIsRejected_data();
    void dataAfterMessageEndIsRejected();

    // Chunks
    void chunkedRecordIsReassembled_data();
    void chunkedRecordIsReassembled();
    void handWrittenChunkSequenceIsReassembled();
    void chunkedRecordTakesTypeAndIdFromFirstChunk();
    void brokenChunkSequenceIsRejected_data();
    void brokenChunkSequenceIsRejected();

    // Type name formats
    void reservedTnfIsRejected_data();
    void reservedTnfIsRejected();
    void emptyRecordIsAccepted();
    void emptyTnfWithContentIsRejected_data();
    void emptyTnfWithContentIsRejected();
    void unknownTnfWithTypeIsRejected();
    void unknownTnfWithoutTypeIsAccepted();
    void emptyTypeIsAcceptedForTnfOneToFour_data();
    void emptyTypeIsAcceptedForTnfOneToFour();

    // Record types and classes
    void recordTypeComparesTnfAndName();
    void recordsAreCreatedAsTheirSubclass();

    // URI records
    void uriIdentifierCodesAreExpanded_data();
    void uriIdentifierCodesAreExpanded();
    void undefinedUriIdentifierCodeGivesNoPrefix_data();
    void undefinedUriIdentifierCodeGivesNoPrefix();
    void emptyUriPayloadGivesEmptyUri();

    // Text records
    void textStatusByteGivesEncodingAndLanguage_data();
    void textStatusByteGivesEncodingAndLanguage();
    void textLanguageLengthPastPayloadIsClamped_data();
    void textLanguageLengthPastPayloadIsClamped();
    void emptyTextPayloadGivesNothing();

    // Smart Posters
    void smartPosterNestedMessageGivesUriAndTitles();
    void smartPosterNestedMessageUsesFirstUriRecord();
    void smartPosterNestedMessageWithoutUriHasNoUriRecord();
    void smartPosterNestedMessageMayUseLongRecords();
    void unparsableSmartPosterHasNoUriOrTitles_data();
    void unparsableSmartPosterHasNoUriOrTitles();
    void smartPosterMadeDirectlyParsesItsPayload();
    void smartPosterNestingIsLimited();
    void deeplyNestedSmartPostersAreParsedWithoutDeepRecursion();

    // Writer
    void writerUriPicksLongestPrefix_data();
    void writerUriPicksLongestPrefix();
    void writerTextUtf16IsBigEndianWithByteOrderMark();
    void writerTextCutsLanguageToStatusByteLimit();
    void writerMessageSetsHeaderFlags();
    void writerUsesLongFormFrom256Bytes();
    void writerWritesNoRecordsAsEmptyData();
    void writerRejectsOverlongTypeOrId();
    void writerChunkedWritesChunkSequence();
    void writerRoundTrip_data();
    void writerRoundTrip();
};

// Message framing

void TestNdefMessage::emptyDataIsMessageWithoutRecords()
{
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(QByteArray()));
    QVERIFY(message);
    QVERIFY(message->getRecords().isEmpty());
}

void TestNdefMessage::shortRecordIsParsed()
{
    const QByteArray data = NdefWriter::message({ NdefWriter::mime("text/plain", "hello") });
    QCOMPARE(data, hex("d20a05") + "text/plain" + "hello");

    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    const NDEFRecord* record = message->getRecords().first();
    QCOMPARE(record->getType(), NDEFRecordType(NDEFRecordType::MimeMedia, "text/plain"));
    QCOMPARE(record->getId(), QByteArray());
    QCOMPARE(record->getPayload(), QByteArray("hello"));
}

void TestNdefMessage::longRecordIsParsed()
{
    const QByteArray payload(300, 'x');
    const QByteArray data = longRecord(0xc2, "application/octet-stream", payload);

    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    QCOMPARE(message->getRecords().first()->getType().getTNF(), int(NDEFRecordType::MimeMedia));
    QCOMPARE(message->getRecords().first()->getType().getName(), QByteArray("application/octet-stream"));
    QCOMPARE(message->getRecords().first()->getPayload(), payload);

    // The long form may also carry a short payload.
    QScopedPointer<NDEFMessage> small(NDEFMessage::createFromData(longRecord(0xc1, "T", hex("02656e6869"))));
    QVERIFY(small);
    QCOMPARE(small->getRecords().first()->getPayload(), hex("02656e6869"));
}

void TestNdefMessage::idLengthFlagGivesId()
{
    // MB|ME|SR|IL, TNF 2, type "a/b", id "id1", payload "xy"
    const QByteArray bytes = hex("da030203") + "a/b" + "id1" + "xy";
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(bytes));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    QCOMPARE(message->getRecords().first()->getId(), QByteArray("id1"));
    QCOMPARE(message->getRecords().first()->getType().getName(), QByteArray("a/b"));
    QCOMPARE(message->getRecords().first()->getPayload(), QByteArray("xy"));

    // IL with a zero id length gives an empty id.
    QScopedPointer<NDEFMessage> noId(NDEFMessage::createFromData(hex("da030200") + "a/b" + "xy"));
    QVERIFY(noId);
    QCOMPARE(noId->getRecords().first()->getId(), QByteArray());
}

void TestNdefMessage::recordsKeepTagOrder()
{
    const QByteArray data = NdefWriter::message({ NdefWriter::uri("https://example.org"),
                                                  NdefWriter::mime("text/plain", "second"),
                                                  NdefWriter::external("example.com:thing", "third") });
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    QVERIFY(message);
    const QList<const NDEFRecord*> records = message->getRecords();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(0)->getType(), NDEFRecordType::URI);
    QCOMPARE(records.at(1)->getPayload(), QByteArray("second"));
    QCOMPARE(records.at(2)->getType(), NDEFRecordType(NDEFRecordType::External, "example.com:thing"));
    QCOMPARE(records.at(2)->getPayload(), QByteArray("third"));
}

void TestNdefMessage::lengthBeyondDataIsRejected_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("header only") << hex("d1");
    QTest::newRow("no payload length") << hex("d101");
    QTest::newRow("type past data") << hex("d1050054");
    QTest::newRow("short payload past data") << hex("d10105546162");
    QTest::newRow("short payload one byte short") << hex("d1010354616263").left(6);
    QTest::newRow("long payload length cut") << hex("c101000001");
    QTest::newRow("long payload past data") << hex("c1010000010054") + QByteArray(255, 'x');
    QTest::newRow("id length missing") << hex("d90100");
    QTest::newRow("id past data") << hex("d90100045461");
    QTest::newRow("second record past data") << hex("910100540000") + hex("5101055461");
}

void TestNdefMessage::lengthBeyondDataIsRejected()
{
    QFETCH(QByteArray, data);
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    QVERIFY(!message);
}

void TestNdefMessage::maximumLongPayloadLengthIsRejectedWithoutOverflow()
{
    // A payload length of 0xFFFFFFFF must neither wrap around nor be read.
    QVERIFY(!isWellFormed(hex("c101ffffffff54") + "abc"));
    QVERIFY(!isWellFormed(hex("c101ffffffff54")));
    QVERIFY(!isWellFormed(hex("c101800000005461")));
    // The same after a record that used up part of the data.
    QVERIFY(!isWellFormed(hex("9101015461") + hex("4101ffffffff54") + "abc"));
}

void TestNdefMessage::firstRecordWithoutMessageBeginIsRejected_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("single record") << hex("51010154") + "x";
    QTest::newRow("first of two") << hex("110101") + "Tx" + hex("51010154") + "y";
    QTest::newRow("empty record") << hex("500000");
}

void TestNdefMessage::firstRecordWithoutMessageBeginIsRejected()
{
    QFETCH(QByteArray, data);
    QVERIFY(!isWellFormed(data));
}

void TestNdefMessage::messageBeginOnLaterRecordIsRejected()
{
    QByteArray data = NdefWriter::message({ NdefWriter::mime("a/b", "1"), NdefWriter::mime("a/b", "2") });
    QVERIFY(isWellFormed(data));
    const int second = 3 + 3 + 1;
    QCOMPARE(quint8(data.at(second)), quint8(0x52));
    data[second] = char(0xd2);
    QVERIFY(!isWellFormed(data));
}

void TestNdefMessage::lastRecordWithoutMessageEndIsRejected_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("single record") << hex("91010154") + "x";
    QTest::newRow("two records") << hex("91010154") + "x" + hex("11010154") + "y";
    QTest::newRow("message end cut off") << NdefWriter::message({ NdefWriter::mime("a/b", "1"),
                                                                   NdefWriter::mime("a/b", "2") }).left(7);
}

void TestNdefMessage::lastRecordWithoutMessageEndIsRejected()
{
    QFETCH(QByteArray, data);
    QVERIFY(!isWellFormed(data));
}

void TestNdefMessage::dataAfterMessageEndIsRejected_data()
{
    const QByteArray valid = NdefWriter::message({ NdefWriter::uri("https://example.org") });
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("one zero byte") << valid + hex("00");
    QTest::newRow("terminator TLV byte") << valid + hex("fe");
    QTest::newRow("a second message") << valid + valid;
    QTest::newRow("after long record") << longRecord(0xc2, "a/b", QByteArray(300, 'x')) + hex("00");
}

void TestNdefMessage::dataAfterMessageEndIsRejected()
{
    QFETCH(QByteArray, data);
    QVERIFY(!isWellFormed(data));
}

// Chunks

void TestNdefMessage::chunkedRecordIsReassembled_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("chunkSize");
    QTest::newRow("empty payload") << 0 << 4;
    QTest::newRow("fits one chunk") << 10 << 100;
    QTest::newRow("one-byte chunks") << 20 << 1;
    QTest::newRow("uneven chunks") << 100 << 7;
    QTest::newRow("short and long chunks") << 1000 << 300;
    QTest::newRow("long chunks") << 2000 << 700;
}

void TestNdefMessage::chunkedRecordIsReassembled()
{
    QFETCH(int, payloadSize);
    QFETCH(int, chunkSize);

    QByteArray payload;
    for (int i = 0; i < payloadSize; ++i)
        payload.append(char(i * 7));
    const NdefWriter::Record record = NdefWriter::mime("application/octet-stream", payload);

    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(NdefWriter::chunked(record, chunkSize)));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    const NDEFRecord* parsed = message->getRecords().first();
    QCOMPARE(parsed->getType(), NDEFRecordType(NDEFRecordType::MimeMedia, "application/octet-stream"));
    QCOMPARE(parsed->getId(), QByteArray());
    QCOMPARE(parsed->getPayload(), payload);
}

void TestNdefMessage::handWrittenChunkSequenceIsReassembled()
{
    // MB|CF|SR TNF 2 "text/plain" "abc", CF|SR TNF 6 "de", ME|SR TNF 6 "f", then a second record.
    const QByteArray first = hex("b20a03") + "text/plain" + "abc" + hex("360002") + "de" + hex("160001") + "f";
    const QByteArray data = first + hex("520301") + "a/b" + "z";
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 2);
    QCOMPARE(message->getRecords().at(0)->getType(), NDEFRecordType(NDEFRecordType::MimeMedia, "text/plain"));
    QCOMPARE(message->getRecords().at(0)->getPayload(), QByteArray("abcdef"));
    QCOMPARE(message->getRecords().at(1)->getPayload(), QByteArray("z"));
}

void TestNdefMessage::chunkedRecordTakesTypeAndIdFromFirstChunk()
{
    NdefWriter::Record record = NdefWriter::uri("https://example.org/a/long/path");
    record.id = "uri-1";
    const QByteArray data = NdefWriter::chunked(record, 5);
    // The first chunk carries IL and the id; none of the others does.
    QCOMPARE(quint8(data.at(0)), quint8(0xb9));

    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    const NDEFRecord* parsed = message->getRecords().first();
    QCOMPARE(parsed->getType(), NDEFRecordType::URI);
    QCOMPARE(parsed->getId(), QByteArray("uri-1"));
    QVERIFY(dynamic_cast<const URINDEFRecord*>(parsed));
    QCOMPARE(static_cast<const URINDEFRecord*>(parsed)->getURI(), QByteArray("https://example.org/a/long/path"));
}

void TestNdefMessage::brokenChunkSequenceIsRejected_data()
{
    const QByteArray start = hex("b20a03") + "text/plain" + "abc";
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("continuation with TNF 1") << start + hex("510001") + "x";
    QTest::newRow("continuation with TNF 2") << start + hex("520001") + "x";
    QTest::newRow("continuation with type") << start + hex("56010154") + "x";
    QTest::newRow("continuation with id") << start + hex("5e00010169") + "x";
    QTest::newRow("continuation with empty id") << start + hex("5e000100") + "x";
    QTest::newRow("new record while chunk open") << start + hex("520a01") + "text/plain" + "x";
    QTest::newRow("empty record while chunk open") << start + hex("500000");
    QTest::newRow("data ends inside chunk") << start + hex("360001") + "x";
    QTest::newRow("data ends after first chunk") << start;
    QTest::newRow("chunk flag on message end") << hex("f20a03") + "text/plain" + "abc";
    QTest::newRow("chunk flag on last chunk") << start + hex("760001") + "x";
    QTest::newRow("unchanged record alone") << hex("d60000");
    QTest::newRow("unchanged record after record")
        << hex("920a01") + "text/plain" + "a" + hex("560001") + "x";
    QTest::newRow("message begin on continuation") << start + hex("d60001") + "x";
}

void TestNdefMessage::brokenChunkSequenceIsRejected()
{
    QFETCH(QByteArray, data);
    QVERIFY(!isWellFormed(data));
}

// Type name formats

void TestNdefMessage::reservedTnfIsRejected_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("alone") << hex("d70000");
    QTest::newRow("with type and payload") << hex("d7010154") + "x";
    QTest::newRow("second record") << hex("920301") + "a/b" + "x" + hex("570000");
    QTest::newRow("as chunk continuation") << hex("b20301") + "a/b" + "x" + hex("570000");
}

void TestNdefMessage::reservedTnfIsRejected()
{
    QFETCH(QByteArray, data);
    QVERIFY(!isWellFormed(data));
}

void TestNdefMessage::emptyRecordIsAccepted()
{
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(hex("d00000")));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    QCOMPARE(message->getRecords().first()->getType(), NDEFRecordType());
    QCOMPARE(message->getRecords().first()->getType().getTNF(), int(NDEFRecordType::Empty));
    QVERIFY(message->getRecords().first()->getPayload().isEmpty());

    // In long form too.
    QScopedPointer<NDEFMessage> longForm(NDEFMessage::createFromData(hex("c00000000000")));
    QVERIFY(longForm);
    QCOMPARE(longForm->getRecords().size(), 1);
}

void TestNdefMessage::emptyTnfWithContentIsRejected_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("type") << hex("d0010054");
    QTest::newRow("id") << hex("d800000169");
    QTest::newRow("payload") << hex("d0000100");
    QTest::newRow("payload given by chunks") << hex("b00000") + hex("560001") + "x";
}

void TestNdefMessage::emptyTnfWithContentIsRejected()
{
    QFETCH(QByteArray, data);
    QVERIFY(!isWellFormed(data));
}

void TestNdefMessage::unknownTnfWithTypeIsRejected()
{
    QVERIFY(!isWellFormed(hex("d5010154") + "x"));
    QVERIFY(!isWellFormed(hex("b5010154") + "x" + hex("560000")));
}

void TestNdefMessage::unknownTnfWithoutTypeIsAccepted()
{
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(hex("dd00020169abcd")));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    QCOMPARE(message->getRecords().first()->getType(), NDEFRecordType(NDEFRecordType::Unknown));
    QCOMPARE(message->getRecords().first()->getId(), QByteArray("i"));
    QCOMPARE(message->getRecords().first()->getPayload(), hex("abcd"));
}

void TestNdefMessage::emptyTypeIsAcceptedForTnfOneToFour_data()
{
    QTest::addColumn<int>("tnf");
    QTest::newRow("well-known") << int(NDEFRecordType::WellKnown);
    QTest::newRow("MIME media") << int(NDEFRecordType::MimeMedia);
    QTest::newRow("absolute URI") << int(NDEFRecordType::AbsoluteUri);
    QTest::newRow("external") << int(NDEFRecordType::External);
}

void TestNdefMessage::emptyTypeIsAcceptedForTnfOneToFour()
{
    QFETCH(int, tnf);
    QScopedPointer<NDEFMessage> message(
        NDEFMessage::createFromData(NdefWriter::message({ NdefWriter::raw(tnf, QByteArray(), "data", "id") })));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    QCOMPARE(message->getRecords().first()->getType(), NDEFRecordType(tnf, QByteArray()));
    QCOMPARE(message->getRecords().first()->getPayload(), QByteArray("data"));
}

// Record types and classes

void TestNdefMessage::recordTypeComparesTnfAndName()
{
    QCOMPARE(NDEFRecordType::Text.getTNF(), 1);
    QCOMPARE(NDEFRecordType::Text.getName(), QByteArray("T"));
    QCOMPARE(NDEFRecordType::URI.getTNF(), 1);
    QCOMPARE(NDEFRecordType::URI.getName(), QByteArray("U"));
    QCOMPARE(NDEFRecordType::SmartPoster.getTNF(), 1);
    QCOMPARE(NDEFRecordType::SmartPoster.getName(), QByteArray("Sp"));

    QVERIFY(NDEFRecordType(1, "U") == NDEFRecordType::URI);
    QVERIFY(!(NDEFRecordType(1, "U") != NDEFRecordType::URI));
    QVERIFY(NDEFRecordType(2, "U") != NDEFRecordType::URI);
    QVERIFY(NDEFRecordType(1, "u") != NDEFRecordType::URI);
    QVERIFY(NDEFRecordType(1, "SP") != NDEFRecordType::SmartPoster);
    QVERIFY(NDEFRecordType(1, QByteArray("U\0", 2)) != NDEFRecordType::URI);
    QVERIFY(NDEFRecordType() == NDEFRecordType(NDEFRecordType::Empty, QByteArray()));
    QCOMPARE(NDEFRecordType().getTNF(), 0);
}

void TestNdefMessage::recordsAreCreatedAsTheirSubclass()
{
    const QByteArray data = NdefWriter::message({
        NdefWriter::uri("https://example.org"),
        NdefWriter::text("en", "hello"),
        NdefWriter::smartPoster("https://example.org", {}),
        NdefWriter::mime("text/plain", "plain"),
        NdefWriter::raw(NDEFRecordType::MimeMedia, "U", "not a URI"),
        NdefWriter::raw(NDEFRecordType::WellKnown, "t", "not a text"),
        NdefWriter::raw(NDEFRecordType::External, "Sp", "not a smart poster"),
    });
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    QVERIFY(message);
    const QList<const NDEFRecord*> records = message->getRecords();
    QCOMPARE(records.size(), 7);

    QVERIFY(dynamic_cast<const URINDEFRecord*>(records.at(0)));
    QVERIFY(dynamic_cast<const TextNDEFRecord*>(records.at(1)));
    QVERIFY(dynamic_cast<const SmartPosterNDEFRecord*>(records.at(2)));
    for (int i = 3; i < records.size(); ++i) {
        QVERIFY(!dynamic_cast<const URINDEFRecord*>(records.at(i)));
        QVERIFY(!dynamic_cast<const TextNDEFRecord*>(records.at(i)));
        QVERIFY(!dynamic_cast<const SmartPosterNDEFRecord*>(records.at(i)));
    }
}

// URI records

void TestNdefMessage::uriIdentifierCodesAreExpanded_data()
{
    static const char* const prefixes[] = {
        "", "http://www.", "https://www.", "http://", "https://", "tel:", "mailto:",
        "ftp://anonymous:anonymous@", "ftp://ftp.", "ftps://", "sftp://", "smb://", "nfs://", "ftp://",
        "dav://", "news:", "telnet://", "imap:", "rtsp://", "urn:", "pop:", "sip:", "sips:", "tftp:",
        "btspp://", "btl2cap://", "btgoep://", "tcpobex://", "irdaobex://", "file://", "urn:epc:id:",
        "urn:epc:tag:", "urn:epc:pat:", "urn:epc:raw:", "urn:epc:", "urn:nfc:",
    };
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("prefix");
    for (int code = 0; code <= 0x23; ++code)
        QTest::addRow("0x%02x", code) << code << QByteArray(prefixes[code]);
}

void TestNdefMessage::uriIdentifierCodesAreExpanded()
{
    QFETCH(int, code);
    QFETCH(QByteArray, prefix);

    const QByteArray payload = QByteArray(1, char(code)) + "rest";
    QScopedPointer<NDEFMessage> message(
        NDEFMessage::createFromData(NdefWriter::message({ NdefWriter::raw(1, "U", payload) })));
    QVERIFY(message);
    const URINDEFRecord* record = static_cast<const URINDEFRecord*>(message->getRecords().first());
    QCOMPARE(record->getURI(), prefix + "rest");

    // The code alone gives the prefix alone.
    const URINDEFRecord codeOnly(NDEFRecordType::URI, QByteArray(), QByteArray(1, char(code)));
    QCOMPARE(codeOnly.getURI(), prefix);
}

void TestNdefMessage::undefinedUriIdentifierCodeGivesNoPrefix_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("0x24") << 0x24;
    QTest::newRow("0x7f") << 0x7f;
    QTest::newRow("0x80") << 0x80;
    QTest::newRow("0xff") << 0xff;
}

void TestNdefMessage::undefinedUriIdentifierCodeGivesNoPrefix()
{
    QFETCH(int, code);
    const URINDEFRecord record(NDEFRecordType::URI, QByteArray(), QByteArray(1, char(code)) + "nfc.example");
    QCOMPARE(record.getURI(), QByteArray("nfc.example"));
}

void TestNdefMessage::emptyUriPayloadGivesEmptyUri()
{
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(hex("d1010055")));
    QVERIFY(message);
    const URINDEFRecord* record = static_cast<const URINDEFRecord*>(message->getRecords().first());
    QCOMPARE(record->getURI(), QByteArray());
}

// Text records

void TestNdefMessage::textStatusByteGivesEncodingAndLanguage_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("UTF-8") << hex("02656e") + "Hello" << 0 << QByteArray("en") << QByteArray("Hello");
    QTest::newRow("UTF-16") << hex("85656e2d5553feff00480069") << 1 << QByteArray("en-US") << hex("feff00480069");
    QTest::newRow("reserved bit ignored") << hex("42656e") + "x" << 0 << QByteArray("en") << QByteArray("x");
    QTest::newRow("UTF-16 and reserved bit") << hex("c2656e0078") << 1 << QByteArray("en") << hex("0078");
    QTest::newRow("no language") << hex("00") + "text" << 0 << QByteArray() << QByteArray("text");
    QTest::newRow("status byte only") << hex("80") << 1 << QByteArray() << QByteArray();
    QTest::newRow("no text") << hex("02656e") << 0 << QByteArray("en") << QByteArray();
    QTest::newRow("longest language")
        << hex("bf") + QByteArray(63, 'l') + "tx" << 1 << QByteArray(63, 'l') << QByteArray("tx");
}

void TestNdefMessage::textStatusByteGivesEncodingAndLanguage()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, encoding);
    QFETCH(QByteArray, language);
    QFETCH(QByteArray, text);

    QScopedPointer<NDEFMessage> message(
        NDEFMessage::createFromData(NdefWriter::message({ NdefWriter::raw(1, "T", payload) })));
    QVERIFY(message);
    const TextNDEFRecord* record = static_cast<const TextNDEFRecord*>(message->getRecords().first());
    QCOMPARE(record->getEncoding(), encoding);
    QCOMPARE(record->getLanguage(), language);
    QCOMPARE(record->getText(), text);
}

void TestNdefMessage::textLanguageLengthPastPayloadIsClamped_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("language");
    QTest::newRow("one byte short") << hex("03656e") << QByteArray("en");
    QTest::newRow("nothing after status") << hex("05") << QByteArray();
    QTest::newRow("longest length") << hex("bf6465") << QByteArray("de");
}

void TestNdefMessage::textLanguageLengthPastPayloadIsClamped()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, language);
    const TextNDEFRecord record(NDEFRecordType::Text, QByteArray(), payload);
    QCOMPARE(record.getLanguage(), language);
    QCOMPARE(record.getText(), QByteArray());
}

void TestNdefMessage::emptyTextPayloadGivesNothing()
{
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(hex("d1010054")));
    QVERIFY(message);
    const TextNDEFRecord* record = static_cast<const TextNDEFRecord*>(message->getRecords().first());
    QCOMPARE(record->getLanguage(), QByteArray());
    QCOMPARE(record->getText(), QByteArray());
    QCOMPARE(record->getEncoding(), 0);
}

// Smart Posters

void TestNdefMessage::smartPosterNestedMessageGivesUriAndTitles()
{
    const QByteArray data = NdefWriter::message({ NdefWriter::smartPoster(
        "https://example.org/poster", { { "en", "Poster" }, { "fi", QString::fromUtf8("Juliste ä") } }) });
    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    QCOMPARE(message->getRecords().first()->getType(), NDEFRecordType::SmartPoster);
    const SmartPosterNDEFRecord* poster = static_cast<const SmartPosterNDEFRecord*>(message->getRecords().first());

    QVERIFY(poster->getURIRecord());
    QCOMPARE(poster->getURIRecord()->getURI(), QByteArray("https://example.org/poster"));
    const QList<const TextNDEFRecord*> titles = poster->getTitleRecords();
    QCOMPARE(titles.size(), 2);
    QCOMPARE(titles.at(0)->getLanguage(), QByteArray("en"));
    QCOMPARE(titles.at(0)->getText(), QByteArray("Poster"));
    QCOMPARE(titles.at(1)->getLanguage(), QByteArray("fi"));
    QCOMPARE(QString::fromUtf8(titles.at(1)->getText()), QString::fromUtf8("Juliste ä"));
    QCOMPARE(titles.at(1)->getEncoding(), 0);
}

void TestNdefMessage::smartPosterNestedMessageUsesFirstUriRecord()
{
    const QByteArray content = NdefWriter::message({
        NdefWriter::text("en", "first title"),
        NdefWriter::raw(1, "act", hex("00")),
        NdefWriter::uri("tel:+358401234567"),
        NdefWriter::mime("image/png", "png"),
        NdefWriter::uri("https://example.org"),
        NdefWriter::text("de", "zweiter Titel"),
    });
    QScopedPointer<NDEFMessage> message(
        NDEFMessage::createFromData(NdefWriter::message({ NdefWriter::raw(1, "Sp", content) })));
    QVERIFY(message);
    const SmartPosterNDEFRecord* poster = static_cast<const SmartPosterNDEFRecord*>(message->getRecords().first());
    QVERIFY(poster->getURIRecord());
    QCOMPARE(poster->getURIRecord()->getURI(), QByteArray("tel:+358401234567"));
    QCOMPARE(poster->getTitleRecords().size(), 2);
    QCOMPARE(poster->getTitleRecords().at(0)->getText(), QByteArray("first title"));
    QCOMPARE(poster->getTitleRecords().at(1)->getText(), QByteArray("zweiter Titel"));
}

void TestNdefMessage::smartPosterNestedMessageWithoutUriHasNoUriRecord()
{
    const QByteArray content = NdefWriter::message({ NdefWriter::text("en", "only a title") });
    QScopedPointer<NDEFMessage> message(
        NDEFMessage::createFromData(NdefWriter::message({ NdefWriter::raw(1, "Sp", content) })));
    QVERIFY(message);
    const SmartPosterNDEFRecord* poster = static_cast<const SmartPosterNDEFRecord*>(message->getRecords().first());
    QVERIFY(!poster->getURIRecord());
    QCOMPARE(poster->getTitleRecords().size(), 1);

    // An empty payload is an empty nested message.
    QScopedPointer<NDEFMessage> empty(NDEFMessage::createFromData(hex("d102005370")));
    QVERIFY(empty);
    const SmartPosterNDEFRecord* emptyPoster = static_cast<const SmartPosterNDEFRecord*>(empty->getRecords().first());
    QVERIFY(!emptyPoster->getURIRecord());
    QVERIFY(emptyPoster->getTitleRecords().isEmpty());
}

void TestNdefMessage::smartPosterNestedMessageMayUseLongRecords()
{
    const QByteArray longTitle(400, 't');
    const QByteArray content = longRecord(0x81, "U", hex("04") + "example.org")
        + longRecord(0x41, "T", hex("02656e") + longTitle);
    QScopedPointer<NDEFMessage> message(
        NDEFMessage::createFromData(NdefWriter::message({ NdefWriter::raw(1, "Sp", content) })));
    QVERIFY(message);
    const SmartPosterNDEFRecord* poster = static_cast<const SmartPosterNDEFRecord*>(message->getRecords().first());
    QVERIFY(poster->getURIRecord());
    QCOMPARE(poster->getURIRecord()->getURI(), QByteArray("https://example.org"));
    QCOMPARE(poster->getTitleRecords().size(), 1);
    QCOMPARE(poster->getTitleRecords().first()->getText(), longTitle);
}

void TestNdefMessage::unparsableSmartPosterHasNoUriOrTitles_data()
{
    const QByteArray content =
        NdefWriter::message({ NdefWriter::uri("https://example.org"), NdefWriter::text("en", "title") });
    // The Text record is the last: header, type length, payload length, "T", then its payload.
    const int textHeader = content.size() - 4 - NdefWriter::text("en", "title").payload.size();
    QCOMPARE(quint8(content.at(textHeader)), quint8(0x51));
    QByteArray noEnd = content;
    noEnd[textHeader] = char(0x11);

    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("trailing byte") << content + hex("00");
    QTest::newRow("cut short") << content.left(content.size() - 1);
    QTest::newRow("no message begin") << hex("11010155") + content.mid(4);
    QTest::newRow("no message end") << noEnd;
    QTest::newRow("reserved TNF") << content + hex("570000");
    QTest::newRow("not NDEF") << QByteArray("plain words");
}

void TestNdefMessage::unparsableSmartPosterHasNoUriOrTitles()
{
    QFETCH(QByteArray, payload);
    QVERIFY(!isWellFormed(payload));

    // The outer message is still well formed; only the poster's content is lost.
    QScopedPointer<NDEFMessage> message(
        NDEFMessage::createFromData(NdefWriter::message({ NdefWriter::raw(1, "Sp", payload) })));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    const SmartPosterNDEFRecord* poster = static_cast<const SmartPosterNDEFRecord*>(message->getRecords().first());
    QCOMPARE(poster->getPayload(), payload);
    QVERIFY(!poster->getURIRecord());
    QVERIFY(poster->getTitleRecords().isEmpty());
}

void TestNdefMessage::smartPosterMadeDirectlyParsesItsPayload()
{
    const NdefWriter::Record record = NdefWriter::smartPoster("mailto:someone@example.org", { { "en", "Mail" } });
    const SmartPosterNDEFRecord poster(NDEFRecordType::SmartPoster, "sp", record.payload);
    QCOMPARE(poster.getId(), QByteArray("sp"));
    QVERIFY(poster.getURIRecord());
    QCOMPARE(poster.getURIRecord()->getURI(), QByteArray("mailto:someone@example.org"));
    QCOMPARE(poster.getTitleRecords().size(), 1);
}

void TestNdefMessage::smartPosterNestingIsLimited()
{
    const QByteArray data = NdefWriter::message({ NdefWriter::smartPoster("https://example.org", {}) });

    // Parsed as if already inside Smart Posters: the poster's content is one level deeper still.
    QScopedPointer<NDEFMessage> deepest(NDEFMessageParser::parse(data, NDEFMessageParser::maxNesting - 1));
    QVERIFY(deepest);
    QVERIFY(static_cast<const SmartPosterNDEFRecord*>(deepest->getRecords().first())->getURIRecord());

    QScopedPointer<NDEFMessage> tooDeep(NDEFMessageParser::parse(data, NDEFMessageParser::maxNesting));
    QVERIFY(tooDeep);
    const SmartPosterNDEFRecord* poster = static_cast<const SmartPosterNDEFRecord*>(tooDeep->getRecords().first());
    QCOMPARE(poster->getPayload(), NdefWriter::smartPoster("https://example.org", {}).payload);
    QVERIFY(!poster->getURIRecord());
    QVERIFY(poster->getTitleRecords().isEmpty());
}

void TestNdefMessage::deeplyNestedSmartPostersAreParsedWithoutDeepRecursion()
{
    // Smart Poster k holds a URI record and Smart Poster k - 1; poster 0 holds only a URI record.
    // Written out by hand with long-form headers, outermost first, so that building the data
    // stays linear in the number of levels.
    const int levels = 50000;
    const QByteArray uriLast = NdefWriter::message({ NdefWriter::uri("https://example.org") });
    const QByteArray uriFirst = char(quint8(uriLast.at(0)) & ~0x40) + uriLast.mid(1); // MB only
    const int headerSize = 8;

    QVector<quint32> payloadSizes(levels + 1);
    payloadSizes[0] = quint32(uriLast.size());
    for (int k = 1; k <= levels; ++k)
        payloadSizes[k] = quint32(uriFirst.size() + headerSize) + payloadSizes[k - 1];

    QByteArray data;
    data.reserve(int(payloadSizes[levels]) + headerSize);
    for (int k = levels; k >= 0; --k) {
        const quint32 size = payloadSizes[k];
        // The outermost poster is the whole message; every other one ends its parent's message.
        data.append(char(k == levels ? 0xc1 : 0x41));
        data.append(char(2));
        data.append(char(size >> 24));
        data.append(char(size >> 16));
        data.append(char(size >> 8));
        data.append(char(size));
        data.append("Sp");
        data.append(k > 0 ? uriFirst : uriLast);
    }
    QCOMPARE(data.size(), int(payloadSizes[levels]) + headerSize);

    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(data));
    QVERIFY(message);
    QCOMPARE(message->getRecords().size(), 1);
    const SmartPosterNDEFRecord* poster = static_cast<const SmartPosterNDEFRecord*>(message->getRecords().first());
    QVERIFY(poster->getURIRecord());
    QCOMPARE(poster->getURIRecord()->getURI(), QByteArray("https://example.org"));
}

// Writer

void TestNdefMessage::writerUriPicksLongestPrefix_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("no prefix") << "geo:60.17,24.94" << hex("00") + "geo:60.17,24.94";
    QTest::newRow("empty") << "" << hex("00");
    QTest::newRow("http www") << "http://www.example.org" << hex("01") + "example.org";
    QTest::newRow("https www") << "https://www.example.org" << hex("02") + "example.org";
    QTest::newRow("http") << "http://example.org" << hex("03") + "example.org";
    QTest::newRow("https") << "https://example.org" << hex("04") + "example.org";
    QTest::newRow("tel") << "tel:+358401234567" << hex("05") + "+358401234567";
    QTest::newRow("ftp anonymous") << "ftp://anonymous:anonymous@host" << hex("07") + "host";
    QTest::newRow("ftp ftp") << "ftp://ftp.example.org" << hex("08") + "example.org";
    QTest::newRow("ftp") << "ftp://example.org" << hex("0d") + "example.org";
    QTest::newRow("sip") << "sip:alice@example.org" << hex("15") + "alice@example.org";
    QTest::newRow("sips") << "sips:alice@example.org" << hex("16") + "alice@example.org";
    QTest::newRow("urn") << "urn:isbn:123" << hex("13") + "isbn:123";
    QTest::newRow("urn epc id") << "urn:epc:id:sgtin:1" << hex("1e") + "sgtin:1";
    QTest::newRow("urn epc") << "urn:epc:other" << hex("22") + "other";
    QTest::newRow("urn nfc") << "urn:nfc:sn:handover" << hex("23") + "sn:handover";
    QTest::newRow("case differs") << "HTTP://example.org" << hex("00") + "HTTP://example.org";
    QTest::newRow("non-ASCII") << QString::fromUtf8("https://bücher.example") << hex("04") + QByteArray("bücher.example");
}

void TestNdefMessage::writerUriPicksLongestPrefix()
{
    QFETCH(QString, uri);
    QFETCH(QByteArray, payload);
    const NdefWriter::Record record = NdefWriter::uri(uri);
    QCOMPARE(record.tnf, 1);
    QCOMPARE(record.type, QByteArray("U"));
    QCOMPARE(record.payload, payload);

    const URINDEFRecord parsed(NDEFRecordType::URI, QByteArray(), record.payload);
    QCOMPARE(QString::fromUtf8(parsed.getURI()), uri);
}

void TestNdefMessage::writerTextUtf16IsBigEndianWithByteOrderMark()
{
    const NdefWriter::Record record = NdefWriter::text("en", QString::fromUtf8("Hé€"), true);
    QCOMPARE(record.payload, hex("82656efeff004800e920ac"));
    QCOMPARE(NdefWriter::text("en", QString::fromUtf8("Hé€")).payload, hex("02656e48c3a9e282ac"));

    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(NdefWriter::message({ record })));
    QVERIFY(message);
    const TextNDEFRecord* parsed = static_cast<const TextNDEFRecord*>(message->getRecords().first());
    QCOMPARE(parsed->getEncoding(), 1);
    QCOMPARE(parsed->getLanguage(), QByteArray("en"));
    QCOMPARE(decodeUtf16(parsed->getText()), QString::fromUtf8("Hé€"));
}

void TestNdefMessage::writerTextCutsLanguageToStatusByteLimit()
{
    const NdefWriter::Record record = NdefWriter::text(QByteArray(70, 'a'), "x");
    QCOMPARE(record.payload, hex("3f") + QByteArray(63, 'a') + "x");
}

void TestNdefMessage::writerMessageSetsHeaderFlags()
{
    const QByteArray data = NdefWriter::message({
        NdefWriter::raw(1, "T", hex("02656e") + "a"),
        NdefWriter::raw(2, "a/b", "x", "id"),
        NdefWriter::raw(0, QByteArray(), QByteArray()),
        NdefWriter::raw(4, "example.com:t", "y"),
    });
    const QByteArray expected = hex("91010454") + hex("02656e") + "a" // MB|SR, TNF 1
        + hex("1a030102") + "a/b" + "id" + "x" // SR|IL, TNF 2
        + hex("100000") // SR, TNF 0
        + hex("540d01") + "example.com:t" + "y"; // ME|SR, TNF 4
    QCOMPARE(data, expected);

    // A single record carries both MB and ME.
    QCOMPARE(NdefWriter::message({ NdefWriter::raw(5, QByteArray(), "z") }), hex("d500017a"));
}

void TestNdefMessage::writerUsesLongFormFrom256Bytes()
{
    const QByteArray shortData = NdefWriter::message({ NdefWriter::mime("a/b", QByteArray(255, 'x')) });
    QCOMPARE(shortData.left(3), hex("d203ff"));
    QCOMPARE(shortData.size(), 3 + 3 + 255);

    const QByteArray longData = NdefWriter::message({ NdefWriter::mime("a/b", QByteArray(256, 'x')) });
    QCOMPARE(longData.left(6), hex("c20300000100"));
    QCOMPARE(longData.size(), 6 + 3 + 256);

    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(longData));
    QVERIFY(message);
    QCOMPARE(message->getRecords().first()->getPayload(), QByteArray(256, 'x'));
}

void TestNdefMessage::writerWritesNoRecordsAsEmptyData()
{
    QCOMPARE(NdefWriter::message({}), QByteArray());
}

void TestNdefMessage::writerRejectsOverlongTypeOrId()
{
    QCOMPARE(NdefWriter::message({ NdefWriter::raw(2, QByteArray(256, 't'), "x") }), QByteArray());
    QCOMPARE(NdefWriter::message({ NdefWriter::raw(2, "a/b", "x", QByteArray(256, 'i')) }), QByteArray());
    QCOMPARE(NdefWriter::chunked(NdefWriter::raw(2, QByteArray(256, 't'), "x"), 1), QByteArray());
    QCOMPARE(NdefWriter::message({ NdefWriter::raw(2, QByteArray(255, 't'), "x") }).size(), 3 + 255 + 1);
}

void TestNdefMessage::writerChunkedWritesChunkSequence()
{
    const QByteArray data = NdefWriter::chunked(NdefWriter::raw(2, "a/b", "abcde", "i"), 2);
    const QByteArray expected = hex("ba030201") + "a/b" + "i" + "ab" // MB|CF|SR|IL, TNF 2
        + hex("360002") + "cd" // CF|SR, TNF 6
        + hex("560001") + "e"; // ME|SR, TNF 6
    QCOMPARE(data, expected);

    // A payload that fits one chunk still ends with a terminating chunk.
    QCOMPARE(NdefWriter::chunked(NdefWriter::mime("a/b", "ab"), 10), hex("b20302") + "a/b" + "ab" + hex("560000"));
    // A chunk size below one is taken as one.
    QCOMPARE(NdefWriter::chunked(NdefWriter::mime("a/b", "ab"), 0), hex("b20301") + "a/b" + "a" + hex("560001") + "b");
}

void TestNdefMessage::writerRoundTrip_data()
{
    QTest::addColumn<QList<NdefWriter::Record>>("records");
    QTest::newRow("URI") << QList<NdefWriter::Record>{ NdefWriter::uri("https://www.example.org/x?y=z") };
    QTest::newRow("text UTF-8") << QList<NdefWriter::Record>{ NdefWriter::text("fi-FI", QString::fromUtf8("Hyvää päivää")) };
    QTest::newRow("text UTF-16") << QList<NdefWriter::Record>{ NdefWriter::text("ja", QString::fromUtf8("テスト"), true) };
    QTest::newRow("MIME") << QList<NdefWriter::Record>{ NdefWriter::mime("text/x-vCard", "BEGIN:VCARD\r\nEND:VCARD\r\n") };
    QTest::newRow("external") << QList<NdefWriter::Record>{ NdefWriter::external("example.com:app", "content") };
    QTest::newRow("absolute URI") << QList<NdefWriter::Record>{ NdefWriter::raw(3, "https://example.org/type", "") };
    QTest::newRow("with id") << QList<NdefWriter::Record>{ NdefWriter::raw(2, "a/b", "payload", "record-id") };
    QTest::newRow("long payload") << QList<NdefWriter::Record>{ NdefWriter::mime("a/b", QByteArray(70000, 'p')) };
    QTest::newRow("smart poster") << QList<NdefWriter::Record>{
        NdefWriter::smartPoster("tel:123", { { "en", "Call" }, { "sv", "Ring" } })
    };
    QTest::newRow("mixed") << QList<NdefWriter::Record>{
        NdefWriter::text("en", "a"), NdefWriter::uri("sms:123"), NdefWriter::raw(0, QByteArray(), QByteArray()),
        NdefWriter::raw(5, QByteArray(), "unknown"), NdefWriter::mime("a/b", QByteArray(300, 'q')),
    };
}

void TestNdefMessage::writerRoundTrip()
{
    QFETCH(QList<NdefWriter::Record>, records);

    QScopedPointer<NDEFMessage> message(NDEFMessage::createFromData(NdefWriter::message(records)));
    QVERIFY(message);
    const QList<const NDEFRecord*> parsed = message->getRecords();
    QCOMPARE(parsed.size(), records.size());
    for (int i = 0; i < records.size(); ++i) {
        QCOMPARE(parsed.at(i)->getType(), NDEFRecordType(records.at(i).tnf, records.at(i).type));
        QCOMPARE(parsed.at(i)->getId(), records.at(i).id);
        QCOMPARE(parsed.at(i)->getPayload(), records.at(i).payload);
    }

    // Chunked, each record alone gives the same record back.
    for (const NdefWriter::Record& record : records) {
        QScopedPointer<NDEFMessage> chunked(NDEFMessage::createFromData(NdefWriter::chunked(record, 3)));
        QVERIFY(chunked);
        QCOMPARE(chunked->getRecords().size(), 1);
        QCOMPARE(chunked->getRecords().first()->getType(), NDEFRecordType(record.tnf, record.type));
        QCOMPARE(chunked->getRecords().first()->getPayload(), record.payload);
    }
}

QTEST_GUILESS_MAIN(TestNdefMessage)

#include "tst_ndefmessage.moc"
