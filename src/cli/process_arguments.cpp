/*
 * Carries arguments between raw bytes and QString on POSIX. escaped_text cuts the bytes with
 * utf8_sequence, decodes the valid sequences and turns each other byte into a lone low surrogate;
 * argument_bytes reverses that. Both readers find the escapes through is_escape, so the two
 * directions must keep to the same range of code units.
 */
#include "cli/process_arguments.h"

#include <QCoreApplication>
#include <cstddef>
#include <string_view>

namespace orvelle::cli {

namespace {

constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

#ifndef _WIN32

// The length of the valid UTF-8 sequence at the start of `bytes`; 0 when
// it starts with none (a stray, overlong or surrogate form included).
std::size_t utf8_sequence(std::string_view bytes) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    // Reads the first byte unchecked, so `bytes` must not be empty; escaped_text's loop sees to
    // that.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        // Encoded surrogates are refused here, so decoded text never holds a lone one that could
        // pass for an escape.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t at = 2; at < length; ++at) {
        if (byte(at) < 0x80 || byte(at) > 0xBF) return 0;
    }
    return length;
}

QString escaped_text(std::string_view bytes) {
    QString text;
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence(bytes);
        if (length == 0) {
            // The byte 0xE9 becomes 0xDC80 - 0x80 + 0xE9 = 0xDCE9. Only this byte is dropped, so
            // the next one is tried as a new start.
            text += QChar(
                static_cast<char16_t>(kFirstEscape - 0x80 + static_cast<unsigned char>(bytes[0])));
            bytes.remove_prefix(1);
        } else {
            text += QString::fromUtf8(bytes.data(), static_cast<qsizetype>(length));
            bytes.remove_prefix(length);
        }
    }
    return text;
}

#endif

// Escapes stand alone: a real pair's low half follows a high half.
bool is_escape(const QString& text, qsizetype at) {
    const char16_t unit = text[at].unicode();
    return unit >= kFirstEscape && unit <= kLastEscape &&
           !(at > 0 && text[at - 1].isHighSurrogate());
}

}  // namespace

QStringList process_arguments([[maybe_unused]] int argc, [[maybe_unused]] char* argv[]) {
#ifdef _WIN32
    return QCoreApplication::arguments();
#else
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << escaped_text(argv[i]);
    return arguments;
#endif
}

std::string argument_bytes(const QString& text) {
    std::string bytes;
    qsizetype start = 0;
    // Encodes the run of plain text before an escape in one piece, which keeps surrogate pairs
    // whole.
    const auto flush = [&](qsizetype end) {
        bytes += text.mid(start, end - start).toUtf8().toStdString();
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (is_escape(text, at)) {
            const char16_t unit = text[at].unicode();
            flush(at);
            // Back from 0xDCE9: 0xDCE9 - 0xDC80 + 0x80 = 0xE9.
            bytes += static_cast<char>(unit - kFirstEscape + 0x80);
            start = at + 1;
        }
    }
    flush(text.size());
    return bytes;
}

bool has_bytes_of_no_utf8(const QString& text) {
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (is_escape(text, at)) return true;
    }
    return false;
}

}  // namespace orvelle::cli
