/*
 * Computes MD5 digests as 32 lowercase hex digits and derives the request token from a date and a
 * service word. Md5State gathers octets into 64-octet blocks and runs transform() on each full
 * one. finish() then feeds the padding and the bit length and reads out the four state words. The
 * two MD5 overloads differ only in the octets they feed.
 */
#include "platform/clscmd5.h"

#include "platform/services.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>

namespace postern {

namespace {

using Word = std::uint32_t;

constexpr std::array<Word, 64> kSine = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};


// Every shift count used here lies between 4 and 23, so neither shift reaches 32.
constexpr Word rotateLeft(Word x, int n) {
    return (x << n) | (x >> (32 - n));
}

constexpr Word F(Word x, Word y, Word z) {
    return (x & y) | (~x & z);
}
constexpr Word G(Word x, Word y, Word z) {
    return (x & z) | (y & ~z);
}
constexpr Word H(Word x, Word y, Word z) {
    return x ^ y ^ z;
}
constexpr Word I(Word x, Word y, Word z) {
    return y ^ (x | ~z);
}

// One round step: a = b + ((a + f(b, c, d) + x + t) <<< s).
template <Word (*Fn)(Word, Word, Word)> constexpr void step(Word& a, Word b, Word c, Word d, Word x, int s, Word t) {
    a = b + rotateLeft(a + Fn(b, c, d) + x + t, s);
}

// Incremental digest over 64-octet blocks; the caller feeds octets and then finishes. Whole blocks of the
// input are digested in place, so large messages cost no copy.
class Md5State {
public:
    void add(std::uint8_t octet) { update(&octet, 1); }

    void update(const std::uint8_t* data, std::size_t size) {
        if (size == 0)
            return; // an empty view may carry no pointer at all
        m_length += size;
        // A partly filled block is topped up first and digested only once it holds 64 octets; the
        // input then goes on from where the top-up stopped.
        if (m_used > 0) {
            const std::size_t take = std::min<std::size_t>(64 - m_used, size);
            std::memcpy(m_block.data() + m_used, data, take);
            m_used += int(take);
            data += take;
            size -= take;
            if (m_used < 64)
                return;
            transform(m_block.data());
            m_used = 0;
        }
        // Whole blocks are digested straight from the caller's memory; fewer than 64 octets remain
        // afterwards, and they wait in m_block.
        for (; size >= 64; data += 64, size -= 64)
            transform(data);
        if (size > 0)
            std::memcpy(m_block.data(), data, size);
        m_used = int(size);
    }

    QString finish() {
        // The length is taken before the padding is fed, since update() counts the padding octets
        // too.
        const std::uint64_t bits = m_length * 8;
        std::array<std::uint8_t, 72> tail{};
        tail[0] = 0x80;
        // tail starts zeroed after the 0x80 marker, and pad puts the length in a block's last 8
        // octets. With 10 octets used, pad is 46 and 10 + 54 = 64. With 60 used, pad is 60 and 60
        // + 68 = 128, two blocks.
        const std::size_t pad = (m_used < 56) ? std::size_t(56 - m_used) : std::size_t(120 - m_used);
        for (int i = 0; i < 8; ++i)
            tail[pad + std::size_t(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
        const std::uint64_t length = m_length;
        update(tail.data(), pad + 8);
        // Puts back the message length that feeding the padding raised.
        m_length = length;

        static constexpr char kHex[] = "0123456789abcdef";
        QString out;
        out.reserve(32);
        // Each state word is written low octet first, two hex digits per octet: 4 words × 4 octets
        // × 2 = 32 digits.
        for (Word w : m_state) {
            for (int i = 0; i < 4; ++i) {
                const auto octet = static_cast<std::uint8_t>(w >> (8 * i));
                out.append(QLatin1Char(kHex[octet >> 4]));
                out.append(QLatin1Char(kHex[octet & 0x0f]));
            }
        }
        return out;
    }

private:
    void transform(const std::uint8_t* p) {
        std::array<Word, 16> x{};
        for (int i = 0; i < 16; ++i) {
            // Octets are read little-endian: 01 02 03 04 makes the word 0x04030201.
            x[i] = Word(p[4 * i]) | (Word(p[4 * i + 1]) << 8) | (Word(p[4 * i + 2]) << 16) |
                   (Word(p[4 * i + 3]) << 24);
        }
        Word a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        // Four steps per turn, so the registers keep their places instead of rotating after every step.
        for (int i = 0; i < 16; i += 4) {
            step<F>(a, b, c, d, x[i], 7, kSine[i]);
            step<F>(d, a, b, c, x[i + 1], 12, kSine[i + 1]);
            step<F>(c, d, a, b, x[i + 2], 17, kSine[i + 2]);
            step<F>(b, c, d, a, x[i + 3], 22, kSine[i + 3]);
        }
        for (int i = 16; i < 32; i += 4) {
            // Step k of this round takes message word (5k + 1) mod 16: k = 16 gives x[1], k = 17
            // gives x[6].
            step<G>(a, b, c, d, x[(5 * i + 1) % 16], 5, kSine[i]);
            step<G>(d, a, b, c, x[(5 * i + 6) % 16], 9, kSine[i + 1]);
            step<G>(c, d, a, b, x[(5 * i + 11) % 16], 14, kSine[i + 2]);
            step<G>(b, c, d, a, x[(5 * i + 16) % 16], 20, kSine[i + 3]);
        }
        for (int i = 32; i < 48; i += 4) {
            // Step k takes x[(3k + 5) mod 16]: k = 32 gives x[5], k = 33 gives x[8].
            step<H>(a, b, c, d, x[(3 * i + 5) % 16], 4, kSine[i]);
            step<H>(d, a, b, c, x[(3 * i + 8) % 16], 11, kSine[i + 1]);
            step<H>(c, d, a, b, x[(3 * i + 11) % 16], 16, kSine[i + 2]);
            step<H>(b, c, d, a, x[(3 * i + 14) % 16], 23, kSine[i + 3]);
        }
        for (int i = 48; i < 64; i += 4) {
            // Step k takes x[7k mod 16]: k = 48 gives x[0], k = 49 gives x[7].
            step<I>(a, b, c, d, x[(7 * i) % 16], 6, kSine[i]);
            step<I>(d, a, b, c, x[(7 * i + 7) % 16], 10, kSine[i + 1]);
            step<I>(c, d, a, b, x[(7 * i + 14) % 16], 15, kSine[i + 2]);
            step<I>(b, c, d, a, x[(7 * i + 21) % 16], 21, kSine[i + 3]);
        }
        // The block's result is added to the state word by word, wrapping modulo 2^32, rather than
        // replacing it.
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
    }

    // Every Md5State starts from these words, so each digest begins afresh.
    std::array<Word, 4> m_state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::array<std::uint8_t, 64> m_block{};
    int m_used = 0;
    std::uint64_t m_length = 0;
};

} // namespace

QString CLSCMD5::MD5(const QString& sMessage) const {
    Md5State md5;
    for (QChar ch : sMessage)
        md5.add(static_cast<std::uint8_t>(ch.unicode() & 0xff));
    return md5.finish();
}

QString CLSCMD5::MD5(QByteArrayView bytes) const {
    Md5State md5;
    md5.update(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size()));
    return md5.finish();
}

QString RequestTokenText(QDate localDate, const QString& serviceWord) {
    const QChar zero(u'0');
    // Day and month are padded to two digits and the year to four: day 5, month 3 give 05-03, and
    // the year 987 gives 0987.
    return QStringLiteral("%1-%2-%3")
               .arg(localDate.day(), 2, 10, zero)
               .arg(localDate.month(), 2, 10, zero)
               .arg(localDate.year(), 4, 10, zero) +
           serviceWord;
}

QString RequestToken(const Clock& clock, const QString& serviceWord) {
    // Only the date part of clock.now() counts, so the token stays the same for a whole day of
    // that clock.
    return CLSCMD5().MD5(RequestTokenText(clock.now().date(), serviceWord));
}

} // namespace postern
