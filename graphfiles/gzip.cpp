// SPDX-License-Identifier: GPL-3.0-or-later
// gzip-compressed graph files, through zlib: every format may be one. The
// text is inflated as the file is read, a piece at a time, so that the
// checks of a plain file (no NUL byte, no more text than memory holds)
// see each piece as it comes, before the whole is held.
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

GzipStream::GzipStream(int64_t limit) : limit_(limit), stream_(new z_stream{}) {
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data
  if (inflateInit2(stream_.get(), 16 + MAX_WBITS) != Z_OK)
    throw Error("gzip: cannot start zlib's decompression (out of memory?)");
}

GzipStream::~GzipStream() { inflateEnd(stream_.get()); }

void GzipStream::Feed(std::string_view compressed, std::string &text,
                      const std::function<void(size_t)> &check) {
  z_stream &stream = *stream_;
  const size_t chunk = size_t{1} << 16;
  size_t at = 0;
  while (true) {
    // zlib counts in unsigned int: the input is given a piece at a time
    if (stream.avail_in == 0) {
      if (at == compressed.size()) return;
      const size_t piece = std::min<size_t>(compressed.size() - at, size_t{1} << 30);
      stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data() + at));
      stream.avail_in = static_cast<uInt>(piece);
      at += piece;
    }
    if (member_done_) {
      // another member follows, as `cat a.gz b.gz` makes
      if (inflateReset(&stream) != Z_OK) throw Error("gzip: cannot go on after a member");
      member_done_ = false;
    }
    if (static_cast<int64_t>(text.size() + chunk) > limit_)
      throw Error("gzip: the file's text takes more than the " +
                         MemoryAmount(limit_, false) + " of memory this process may use");
    const size_t old = text.size();
    text.resize(old + chunk);
    stream.next_out = reinterpret_cast<Bytef *>(text.data() + old);
    stream.avail_out = static_cast<uInt>(chunk);
    const int result = inflate(&stream, Z_NO_FLUSH);
    text.resize(old + chunk - stream.avail_out);
    check(old);
    if (result == Z_STREAM_END) {
      member_done_ = true;
      continue;
    }
    if (result == Z_BUF_ERROR && stream.avail_in == 0) continue;  // wants more input
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK)
      throw Error(std::string("gzip: the file is damaged (") +
                         (stream.msg ? stream.msg : "zlib cannot read it") + ")");
  }
}

void GzipStream::Finish() const {
  if (!member_done_) throw Error("gzip: the file is cut short");
}

}  // namespace quorvel
