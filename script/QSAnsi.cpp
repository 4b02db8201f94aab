#include "script/QSAnsi.h"

#include "platform/Windows1252.h"

QChar AnsiToChar(unsigned char code) { return QChar(Windows1252::ToUnicode(code)); }

QString AnsiToString(const QByteArray& bytes) { return Windows1252::Decode(bytes); }

QByteArray StringToAnsi(const QString& text) {
    QByteArray bytes;
    Windows1252::Encode(text, bytes);
    return bytes;
}
