#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace orvelle::cli {

// The process arguments as text, without losing a byte. On POSIX a file
// name is bytes and need not be UTF-8 (a name from an old Latin-1 disk);
// Qt's own conversion turns such bytes into U+FFFD, and the file can then
// not be found. Each byte that is not part of valid UTF-8 is kept as the
// lone surrogate U+DC80 + (byte - 0x80), as Python's "surrogateescape"
// does. On Windows the arguments are UTF-16 already and come from Qt.
QStringList process_arguments(int argc, char* argv[]);

// An argument back as the bytes it came from: UTF-8, with every escaped byte
// restored.
std::string argument_bytes(const QString& text);

// True when the argument kept bytes that are no UTF-8.
bool has_bytes_of_no_utf8(const QString& text);

}  // namespace orvelle::cli
