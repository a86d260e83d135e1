/*
 * Reads and writes the framed records of the container: marker lines ended by CR LF, a format
 * line, the component data from the binary or text writer, then extra items handled by the
 * component's IStreamableComponent until the done marker. Line reading peeks a bounded window for
 * CR LF, and line writing refuses any line that window could not hold, so each written line reads
 * back. A stream block is a name line, a size line and raw bytes. The bytes are copied in chunks,
 * or handed whole to an IStreamBlockSink when the source is a TKeptBytes.
 */
#include "components/krStreaming.h"

#include "platform/KeptBytes.h"

#include <QIODevice>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

namespace {

// Marker lines that frame a record; the reader compares whole lines with them, case-sensitively.
const QString kDeclare = QStringLiteral("KR Comp Declare");
const QString kDefine = QStringLiteral("KR Comp Define");
const QString kDone = QStringLiteral("KR Comp Done");
// Only FMT:BIN selects the binary reader; any other format line, FMT:TEXT included, goes to the
// text reader.
const QString kFormatBinary = QStringLiteral("FMT:BIN");
const QString kFormatText = QStringLiteral("FMT:TEXT");

// The reader looks for CR LF within this many bytes.
constexpr qint64 kLineWindow = 255;
// Blocks are copied in pieces of this size and never held whole: a 150 000-byte block goes as 65
// 536, 65 536 and 18 928 bytes.
constexpr qint64 kCopyChunk = 64 * 1024;

// Called first by every public operation, so a closed device fails with the same message before
// anything is read or written.
void CheckStream(const QIODevice& AStream) {
  if (!AStream.isOpen()) throw EStreamError(QStringLiteral("AStream must be defined"));
}

// A decimal 32-bit integer with an optional sign.
int StrToInt(const QString& S) {
  // Only digits, with a sign allowed at the first position, pass the character check: ' 12' and
  // '1e3' fail, while '+12' gives 12. A lone '-' passes the check but fails toLongLong, and an
  // empty text fails the check, so both throw.
  bool ok = false;
  const QByteArray text = S.toLatin1();
  bool digits = !text.isEmpty();
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!(std::isdigit(static_cast<unsigned char>(text[i])) || (i == 0 && (text[i] == '-' || text[i] == '+'))))
      digits = false;
  // Parsing as 64-bit lets the bounds test catch values just past the int range: '2147483648'
  // parses, then throws.
  const qint64 v = digits ? text.toLongLong(&ok) : 0;
  if (!ok || v < INT_MIN || v > INT_MAX)
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
  return static_cast<int>(v);
}

// For a sequential device only the bytes already buffered count; otherwise it is the distance from
// the position to the end.
qint64 BytesLeft(QIODevice& AStream) {
  return AStream.isSequential() ? AStream.bytesAvailable() : AStream.size() - AStream.pos();
}

}  // namespace

// A null pointer gives null; otherwise the object must derive from IStreamableComponent in C++ for
// the cast to succeed.
IStreamableComponent* StreamableOf(QObject* AComponent) { return dynamic_cast<IStreamableComponent*>(AComponent); }

// Writes the UTF-8 bytes with no length check and no line end, so the text is not framed as a
// line.
void StreamWriteString(QIODevice& AStream, const QString& S) {
  CheckStream(AStream);
  WriteBytes(AStream, S.toUtf8());
}

void StreamWriteLn(QIODevice& AStream, const QString& S) {
  CheckStream(AStream);
  QByteArray line = S.toUtf8();
  // The limit is in UTF-8 bytes, not characters: 127 two-byte characters make 254 bytes and
  // already fail. An embedded CR LF would split the text into two lines on reading.
  if (line.size() > kLineWindow - 2 || line.contains("\r\n"))
    throw EStreamError(QStringLiteral("Line too long for WriteLn"));
  line += "\r\n";
  WriteBytes(AStream, line);
}

QString StreamReadLn(QIODevice& AStream) {
  CheckStream(AStream);
  // peek leaves the position alone, so a missing CR LF throws with nothing consumed.
  const QByteArray window = AStream.peek(kLineWindow);
  const qsizetype end = window.indexOf("\r\n");
  if (end < 0) throw EStreamError(QStringLiteral("Line to long for ReadLn"));
  // Consumes the text and its CR LF; the returned text comes from the peeked copy.
  AStream.read(end + 2);
  return QString::fromUtf8(window.left(end));
}

void StreamReadKeyValue(QIODevice& AStream, QString& Key, QString& Value) {
  // The whole line goes into Value, then SplitAtChar takes the key off its front: 'STREAM_SIZE:42'
  // gives key 'STREAM_SIZE' and value '42'.
  Value = StreamReadLn(AStream);
  Key = SplitAtChar(Value, QLatin1Char(':'));
}

void WriteComponentRecord(QIODevice& AStream, QObject& AComponent, bool AsText, const QString& SaveParams) {
  CheckStream(AStream);
  StreamWriteLn(AStream, kDeclare);
  // Declaration line '<object name>:<class name>', which ReadComponentDeclaration splits at its
  // first colon.
  StreamWriteLn(AStream, AComponent.objectName() + QLatin1Char(':') + QLatin1String(AComponent.metaObject()->className()));
  StreamWriteLn(AStream, kDefine);
  if (AsText) {
    StreamWriteLn(AStream, kFormatText);
    WriteComponentDataText(AStream, AComponent);
  } else {
    StreamWriteLn(AStream, kFormatBinary);
    WriteComponentData(AStream, AComponent);
  }
  // Extra items sit between the component data and the done marker, where the reader hands each of
  // their first lines to ReadAdditionalData.
  if (IStreamableComponent* s = StreamableOf(&AComponent)) s->WriteAdditionalData(AStream, AsText, SaveParams);
  StreamWriteLn(AStream, kDone);
}

void ReadComponentDeclaration(QIODevice& AStream, QString& AName, QString& AClassName) {
  CheckStream(AStream);
  if (StreamReadLn(AStream) != kDeclare)
    throw EStreamError(QStringLiteral("Incorrect signature for Component Declaration"));
  AClassName = StreamReadLn(AStream);
  // AClassName holds the whole line first; the name is cut off its front: 'Page1:TPage' gives name
  // 'Page1' and class 'TPage'.
  AName = SplitAtChar(AClassName, QLatin1Char(':'));
}

QObject* ReadComponentRecord(QIODevice& AStream, QObject* AComponent, const TStoredAtWrite* AResetUnwritten) {
  CheckStream(AStream);
  QString line = StreamReadLn(AStream);
  // A record may start at either marker; after a declaration, the name line is read and dropped.
  if (line == kDeclare) {
    StreamReadLn(AStream);
    line = StreamReadLn(AStream);
  }
  if (line != kDefine) throw EStreamError(QStringLiteral("Incorrect signature for Component Definition"));
  const QString format = StreamReadLn(AStream);
  // Only an existing component can be set to ssLoading; a new one exists only once the data reader
  // returns.
  if (AComponent)
    if (IStreamableComponent* s = StreamableOf(AComponent)) s->SetStreamState(ssLoading);
  QObject* result = format == kFormatBinary ? ReadComponentData(AStream, AComponent, AResetUnwritten)
                                            : ReadComponentDataText(AStream, AComponent, AResetUnwritten);
  // A new component is the caller's once the whole record has been read.
  std::unique_ptr<QObject> created(AComponent ? nullptr : result);
  // Looked up on the result, so a newly created component also receives its extra items.
  IStreamableComponent* streamable = StreamableOf(result);
  // Each line before the done marker starts an extra item. ReadAdditionalData must consume the
  // rest of that item, so the next line read is the next item or the marker. Without the
  // interface, only that one line is skipped.
  for (line = StreamReadLn(AStream); line != kDone; line = StreamReadLn(AStream)) {
    if (!streamable) continue;
    streamable->ReadAdditionalData(AStream, line);
    streamable->SetStreamState(ssIdle);
  }
  // Runs while created still owns a new component, so a throw here frees it.
  ResolvePendingReferences();
  // The caller owns a new component from here; with AComponent, created held null from the start.
  created.release();
  return result;
}

void WriteStreamBlock(QIODevice& AStream, QIODevice& ASource, const QString& AName) {
  CheckStream(AStream);
  // The size counts the whole device and the copy starts at byte 0, so the size line matches the
  // bytes whatever the source's position was.
  const qint64 size = ASource.size();
  // The reader parses the size as a 32-bit int, so a larger size is refused before any line is
  // written.
  if (size > INT_MAX) throw EStreamError(QStringLiteral("Stream block too large"));
  StreamWriteLn(AStream, QStringLiteral("STREAM:") + AName);
  StreamWriteLn(AStream, QStringLiteral("STREAM_SIZE:") + QString::number(size));
  auto* sink = dynamic_cast<IStreamBlockSink*>(&AStream);
  auto* kept = dynamic_cast<TKeptBytes*>(&ASource);
  // The shared path needs both a sink as the destination and a TKeptBytes source; otherwise the
  // bytes are copied in chunks.
  if (sink && kept) {
    // A copy of its own (shared while it is not mapped), of the size told.
    const QByteArray bytes = kept->data();
    // A byte count that differs from the size line would break the framing, so it throws before
    // the bytes are handed over.
    if (bytes.size() != size) throw EReadError(QStringLiteral("Stream read error"));
    sink->WriteShared(bytes);
    StreamWriteLn(AStream, QStringLiteral("STREAM_DONE"));
    return;
  }
  // A failed seek is accepted only for an empty source, from which nothing is read.
  if (!ASource.seek(0) && size > 0) throw EReadError(QStringLiteral("Stream read error"));
  for (qint64 left = size; left > 0;) {
    const QByteArray chunk = ASource.read(std::min(left, kCopyChunk));
    // An empty read before the size is reached means the source ended early; the block stays
    // partial, without its done marker.
    if (chunk.isEmpty()) throw EReadError(QStringLiteral("Stream read error"));
    WriteBytes(AStream, chunk);
    left -= chunk.size();
  }
  StreamWriteLn(AStream, QStringLiteral("STREAM_DONE"));
}

void ReadStreamBlock(QIODevice& AStream, QIODevice& ADestination) {
  CheckStream(AStream);
  QString key, value;
  StreamReadKeyValue(AStream, key, value);
  // When the caller has already read the 'STREAM:' line, the first line read here is the size
  // line.
  if (key == QLatin1String("STREAM")) StreamReadKeyValue(AStream, key, value);
  if (key != QLatin1String("STREAM_SIZE")) throw EStreamError(QStringLiteral("Invalid stream format"));
  // Text such as '12abc' or an empty value throws EConvertError here.
  const int size = StrToInt(value);
  if (size < 0) throw EStreamError(QStringLiteral("Invalid stream format"));
  // Checked before copying, so a short stream fails with nothing appended to ADestination.
  if (size > BytesLeft(AStream)) throw EReadError(QStringLiteral("Stream read error"));
  for (qint64 left = size; left > 0;) {
    const QByteArray chunk = AStream.read(std::min(left, kCopyChunk));
    if (chunk.isEmpty()) throw EReadError(QStringLiteral("Stream read error"));
    WriteBytes(ADestination, chunk);
    left -= chunk.size();
  }
  // The done marker must follow the bytes directly, so a size smaller than the written block
  // leaves bytes here and fails.
  if (StreamReadLn(AStream) != QLatin1String("STREAM_DONE"))
    throw EStreamError(QStringLiteral("Invalid stream copy"));
}

bool ParamListContains(const QString& AParam, const QString& AParamList) {
  if (AParamList.isEmpty()) return false;
  const QString comma = QStringLiteral(",");
  // Wrapping both texts in commas makes entries match only whole: 'a' becomes ',a,' and is found
  // in ',ab,a,', while ',b,' is not found there. Spaces are kept, so ' a' is a different entry.
  return (comma + AParamList + comma).contains(comma + AParam + comma, Qt::CaseSensitive);
}

QString SplitAtChar(QString& S, QChar AChar) {
  const qsizetype i = S.indexOf(AChar);
  if (i < 0) {
    QString all = S;
    S.clear();
    return all;
  }
  const QString before = S.left(i);
  // Only the part after the character is cut to 255 characters; the part before it is returned
  // whole. For 'k:' followed by 300 characters, S keeps 255.
  S = S.mid(i + 1, 255);
  return before;
}
