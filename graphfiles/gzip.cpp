// SPDX-License-Identifier: GPL-3.0-or-later
// gzip-compressed graph files, through zlib: every format may be one.
#include <zlib.h>

#include <algorithm>
#include <new>

#include "formats.h"
#include "quorvel_shared.h"

namespace quorvel {

bool IsGzip(std::string_view text) {
  return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1F &&
         static_cast<unsigned char>(text[1]) == 0x8B;
}

std::string Gunzip(const std::string &compressed, int64_t limit) {
  std::string text;
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    throw Error("gzip: cannot start zlib's decompression (out of memory?)");
  struct End {
    z_stream *s;
    ~End() { inflateEnd(s); }
  } end{&stream};
  size_t at = 0;
  const size_t chunk = size_t{1} << 16;
  while (true) {
    // zlib counts in unsigned int: the input is given a piece at a time
    if (stream.avail_in == 0 && at < compressed.size()) {
      const size_t piece = std::min<size_t>(compressed.size() - at, size_t{1} << 30);
      stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data() + at));
      stream.avail_in = static_cast<uInt>(piece);
      at += piece;
    }
    if (static_cast<int64_t>(text.size() + chunk) > limit)
      throw Error("gzip: the file's text takes more than the " +
                  MemoryAmount(limit, false) + " of memory this process may use");
    const size_t old = text.size();
    text.resize(old + chunk);
    stream.next_out = reinterpret_cast<Bytef *>(text.data() + old);
    stream.avail_out = static_cast<uInt>(chunk);
    const int result = inflate(&stream, Z_NO_FLUSH);
    text.resize(old + chunk - stream.avail_out);
    if (result == Z_STREAM_END) {
      // another member may follow, as `cat a.gz b.gz` makes
      if (stream.avail_in == 0 && at == compressed.size()) break;
      if (inflateReset(&stream) != Z_OK) throw Error("gzip: cannot go on after a member");
      continue;
    }
    if (result == Z_BUF_ERROR && stream.avail_in == 0 && at == compressed.size())
      throw Error("gzip: the file is cut short");
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK)
      throw Error(std::string("gzip: the file is damaged (") +
                  (stream.msg ? stream.msg : "zlib cannot read it") + ")");
  }
  return text;
}

}  // namespace quorvel
