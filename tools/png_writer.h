// A PNG encoder small enough to read in one sitting: CRC-32, Adler-32, a zlib stream holding one
// fixed-Huffman deflate block fed by a hash-chain LZ77 match finder, and the chunk framing.
// Bytes are std::uint8_t in std::vector; multi-byte fields are written big-endian, as PNG and zlib
// want them. Everything is a pure function of its input, so the committed files can be rebuilt
// byte for byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace png {

using Bytes = std::vector<std::uint8_t>;

// CRC-32 as PNG uses it (reflected polynomial 0xEDB88320, initial and final XOR all ones).
inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t sizeBytes, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < sizeBytes; ++i)
    crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

inline std::uint32_t Adler32(const Bytes& data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

inline void PutBigEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Deflate's bit order: fields go in least significant bit first, Huffman codes most significant
// bit first, which is why codes are reversed before they are put.
class BitWriter {
 public:
  void Put(std::uint32_t value, int countBits) {
    for (int i = 0; i < countBits; ++i) {
      if (used_ == 0)
        out_.push_back(0);
      if ((value >> i) & 1u)
        out_.back() |= static_cast<std::uint8_t>(1u << used_);
      used_ = (used_ + 1) % 8;
    }
  }
  void PutCode(std::uint32_t code, int lengthBits) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < lengthBits; ++i)
      reversed |= ((code >> i) & 1u) << (lengthBits - 1 - i);
    Put(reversed, lengthBits);
  }
  Bytes Take() { return std::move(out_); }

 private:
  Bytes out_;
  int used_ = 0;
};

namespace detail {

inline constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<int, 29> kLengthExtraBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<int, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<int, 30> kDistanceExtraBits = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                           4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                           9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed literal/length code of RFC 1951, 3.2.6.
inline void PutFixedSymbol(BitWriter& bits, int symbol) {
  if (symbol < 144)
    bits.PutCode(0x30u + symbol, 8);
  else if (symbol < 256)
    bits.PutCode(0x190u + (symbol - 144), 9);
  else if (symbol < 280)
    bits.PutCode(symbol - 256u, 7);
  else
    bits.PutCode(0xC0u + (symbol - 280), 8);
}

inline void PutMatch(BitWriter& bits, int length, int distance) {
  int code = 28;
  while (kLengthBase[code] > length)
    --code;
  PutFixedSymbol(bits, 257 + code);
  bits.Put(length - kLengthBase[code], kLengthExtraBits[code]);
  int distanceCode = 29;
  while (kDistanceBase[distanceCode] > distance)
    --distanceCode;
  bits.PutCode(distanceCode, 5);
  bits.Put(distance - kDistanceBase[distanceCode], kDistanceExtraBits[distanceCode]);
}

}  // namespace detail

// One final fixed-Huffman block. The matcher keeps, per 3-byte hash, a chain of earlier positions
// and takes the longest match within the 32 KiB window, deferring by one byte when the next
// position matches longer (lazy matching): that is most of what a dynamic-code encoder would win
// on these mostly flat pictures.
inline Bytes Deflate(const Bytes& data) {
  constexpr int kWindowBytes = 32768;
  constexpr int kMinMatch = 3;
  constexpr int kMaxMatch = 258;
  constexpr int kMaxChainSteps = 512;
  constexpr int kHashBits = 15;
  const int size = static_cast<int>(data.size());

  std::vector<int> head(1u << kHashBits, -1);
  std::vector<int> previous(data.size(), -1);
  auto hashAt = [&](int pos) {
    std::uint32_t h = (data[pos] << 16) ^ (data[pos + 1] << 8) ^ data[pos + 2];
    return static_cast<int>((h * 2654435761u) >> (32 - kHashBits));
  };
  auto insert = [&](int pos) {
    if (pos + kMinMatch > size)
      return;
    int h = hashAt(pos);
    previous[pos] = head[h];
    head[h] = pos;
  };
  // Longest earlier match for the bytes at pos; positions before pos must already be inserted.
  auto longestMatch = [&](int pos, int& distance) {
    int best = 0;
    if (pos + kMinMatch > size)
      return best;
    const int limit = std::min(kMaxMatch, size - pos);
    int steps = 0;
    for (int candidate = head[hashAt(pos)];
         candidate >= 0 && pos - candidate <= kWindowBytes && steps < kMaxChainSteps;
         candidate = previous[candidate], ++steps) {
      int length = 0;
      while (length < limit && data[candidate + length] == data[pos + length])
        ++length;
      if (length > best) {
        best = length;
        distance = pos - candidate;
        if (length == limit)
          break;
      }
    }
    return best >= kMinMatch ? best : 0;
  };

  BitWriter bits;
  bits.Put(1, 1);  // the final block
  bits.Put(1, 2);  // fixed Huffman codes
  int pos = 0;
  while (pos < size) {
    int distance = 0;
    int length = longestMatch(pos, distance);
    int insertedUpTo = pos;  // positions before this one are in the chains
    if (length > 0 && length < kMaxMatch && pos + 1 < size) {
      insert(pos);
      insertedUpTo = pos + 1;
      int nextDistance = 0;
      if (longestMatch(pos + 1, nextDistance) > length) {
        detail::PutFixedSymbol(bits, data[pos]);
        ++pos;
        continue;
      }
    }
    if (length == 0) {
      detail::PutFixedSymbol(bits, data[pos]);
      length = 1;
    } else {
      detail::PutMatch(bits, length, distance);
    }
    for (int i = insertedUpTo; i < pos + length; ++i)
      insert(i);
    pos += length;
  }
  detail::PutFixedSymbol(bits, 256);
  return bits.Take();
}

inline Bytes ZlibCompress(const Bytes& data) {
  Bytes out = {0x78, 0x01};  // deflate, 32 KiB window; 0x7801 is a multiple of 31
  Bytes body = Deflate(data);
  out.insert(out.end(), body.begin(), body.end());
  PutBigEndian32(out, Adler32(data));
  return out;
}

inline void PutChunk(Bytes& out, std::string_view type, const Bytes& body) {
  PutBigEndian32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBigEndian32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

// The filter with the smallest sum of absolute differences per row, the usual cheap guess at
// what deflate will like best.
inline Bytes FilterRows(const Bytes& rgb, int width, int height) {
  const int stride = width * 3;
  Bytes out;
  Bytes candidate(stride);
  Bytes best(stride);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* above = y > 0 ? row - stride : nullptr;
    long bestScore = -1;
    int bestType = 0;
    for (int type = 0; type <= 4; ++type) {
      long score = 0;
      for (int i = 0; i < stride; ++i) {
        const int a = i >= 3 ? row[i - 3] : 0;
        const int b = above ? above[i] : 0;
        const int c = (above && i >= 3) ? above[i - 3] : 0;
        int predictor = 0;
        if (type == 1)
          predictor = a;
        else if (type == 2)
          predictor = b;
        else if (type == 3)
          predictor = (a + b) / 2;
        else if (type == 4) {
          const int p = a + b - c;
          const int pa = std::abs(p - a);
          const int pb = std::abs(p - b);
          const int pc = std::abs(p - c);
          predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        }
        candidate[i] = static_cast<std::uint8_t>(row[i] - predictor);
        score += std::abs(static_cast<int>(static_cast<std::int8_t>(candidate[i])));
      }
      if (bestScore < 0 || score < bestScore) {
        bestScore = score;
        bestType = type;
        best = candidate;
      }
    }
    out.push_back(static_cast<std::uint8_t>(bestType));
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

// An 8-bit truecolour PNG (colour type 2) from rows of R, G, B bytes, top row first.
inline Bytes EncodeRgb(const Bytes& rgb, int width, int height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBigEndian32(header, static_cast<std::uint32_t>(width));
  PutBigEndian32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(),
                {8, 2, 0, 0, 0});  // depth, colour type, deflate, adaptive, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", ZlibCompress(FilterRows(rgb, width, height)));
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace png
