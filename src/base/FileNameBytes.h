#pragma once
// File names as the system takes them: bytes. A name that is not valid UTF-8 (a byte 0xff, say)
// survives the trip through QString byte for byte: fileNameText() gives each byte that is not
// part of a valid UTF-8 sequence as the lone surrogate U+DC80..U+DCFF, and fileNameBytes() turns
// those back into the bytes (every other character into its UTF-8).

#include <QByteArray>
#include <QString>

namespace bresolan {

QString fileNameText(QByteArrayView bytes);
QByteArray fileNameBytes(const QString &name);

} // namespace bresolan
