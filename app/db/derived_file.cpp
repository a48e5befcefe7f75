// The kept file of a library's derived search data: its layout, writer and
// checked reader.
//
// Layout, all numbers little-endian as this machine writes them (the file
// never leaves it):
//   header (kHeaderBytes): magic, container version, byte-order mark, the
//     layout signature of DerivedData's members, the library's identity,
//     the directory's place, length and checksum, the header's checksum;
//   one section per member, its encoding (below);
//   directory: per section its name, offset, length and checksum.
// A member's encoding: a number as its bytes; a text or vector as a 64-bit
// count and its elements (a vector of numbers as one block of bytes); an
// optional as a byte and its value; a pair as both; a map as a count and
// its entries in key order; a struct as its fields in order; a part set as
// the vector of its words.
// A section's checksum is that of the checksums of its 1 MiB pieces, so the
// writer streams each section without holding it whole.
#include "app/db/derived_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/db/word_start_sets.h"
#include "app/platform/file_io.h"
#include "app/platform/os_error.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'Q', 'M', 'S', 'E', 'A', 'R', 'C', 'H'};
// The container's own version; the members' layout has its signature.
constexpr std::uint32_t kContainerVersion = 1;
constexpr std::uint32_t kByteOrderMark = 0x01020304;
constexpr std::size_t kPieceBytes = 1 << 20;
constexpr std::size_t kIdentityHeadBytes = 64 * 1024;

// --- checksums ---------------------------------------------------------------

constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull,
                        kP4 = 0x85EBCA77C2B2AE63ull, kP5 = 0x27D4EB2F165667C5ull;

std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
std::uint64_t read64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
std::uint64_t mix_in(std::uint64_t acc, std::uint64_t input) { return rotl(acc + input * kP2, 31) * kP1; }

// A 64-bit checksum of `n` bytes in four independent lanes (fast enough to
// check a few hundred megabytes in a few tens of milliseconds).
std::uint64_t checksum(const void* data, std::size_t n, std::uint64_t seed = 0) {
  const auto* p = static_cast<const unsigned char*>(data);
  const unsigned char* end = p + n;
  std::uint64_t h;
  if (n >= 32) {
    std::uint64_t v1 = seed + kP1 + kP2, v2 = seed + kP2, v3 = seed, v4 = seed - kP1;
    for (; end - p >= 32; p += 32) {
      v1 = mix_in(v1, read64(p));
      v2 = mix_in(v2, read64(p + 8));
      v3 = mix_in(v3, read64(p + 16));
      v4 = mix_in(v4, read64(p + 24));
    }
    h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
    for (std::uint64_t v : {v1, v2, v3, v4}) h = (h ^ mix_in(0, v)) * kP1 + kP4;
  } else {
    h = seed + kP5;
  }
  h += n;
  for (; end - p >= 8; p += 8) h = rotl(h ^ mix_in(0, read64(p)), 27) * kP1 + kP4;
  for (; p < end; ++p) h = rotl(h ^ (*p * kP5), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

// The checksum of a section: of its pieces' checksums.
class SectionChecksum {
 public:
  void add_piece(const void* data, std::size_t n) { pieces_.push_back(checksum(data, n)); }
  std::uint64_t value(std::uint64_t length) const {
    return checksum(pieces_.data(), pieces_.size() * sizeof(std::uint64_t), length);
  }

 private:
  std::vector<std::uint64_t> pieces_;
};

std::uint64_t section_checksum(std::string_view bytes) {
  SectionChecksum sum;
  for (std::size_t at = 0; at < bytes.size(); at += kPieceBytes) {
    sum.add_piece(bytes.data() + at, std::min(kPieceBytes, bytes.size() - at));
  }
  return sum.value(bytes.size());
}

// --- the members' layout ---------------------------------------------------

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
concept Optional = requires(const T& v) {
  v.has_value();
  typename T::value_type;
  requires std::is_same_v<T, std::optional<typename T::value_type>>;
};

template <class T>
concept Map = requires { typename T::key_type; typename T::mapped_type; };

template <class T>
concept Sequence = requires(const T& v) {
  typename T::value_type;
  v.size();
  v.data();
};

// A text naming how `T` is encoded; its checksum is the layout signature,
// so a build whose members differ in name, order or type writes another.
template <class T>
std::string describe() {
  if constexpr (std::is_same_v<T, bool>) {
    return "b";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::string(std::is_floating_point_v<T> ? "f" : std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "s";
  } else if constexpr (StoredAsWords<T>) {
    return describe<typename T::Words>();
  } else if constexpr (ListsFields<T>) {
    std::string out = "{";
    T probe{};
    probe.for_each_field([&](const char* name, const auto& m) {
      out += std::string(name) + ":" + describe<std::remove_cvref_t<decltype(m)>>() + ",";
    });
    return out + "}";
  } else if constexpr (IsPair<T>::value) {
    return "p(" + describe<typename T::first_type>() + "," + describe<typename T::second_type>() + ")";
  } else if constexpr (Optional<T>) {
    return "o(" + describe<typename T::value_type>() + ")";
  } else if constexpr (Map<T>) {
    return "m(" + describe<typename T::key_type>() + "," + describe<typename T::mapped_type>() + ")";
  } else {
    static_assert(Sequence<T>, "a derived data member the kept file cannot encode");
    return "v(" + describe<typename T::value_type>() + ")";
  }
}

std::uint64_t layout_signature() {
  static const std::uint64_t signature = [] {
    std::string text;
    DerivedData probe;
    probe.for_each_array([&](const char* name, const auto& m) {
      text += std::string(name) + ":" + describe<std::remove_cvref_t<decltype(m)>>() + ";";
    });
    return checksum(text.data(), text.size());
  }();
  return signature;
}

// --- encoding ----------------------------------------------------------------

// Bytes on their way to one section of the file, written a piece at a time.
class SectionSink {
 public:
  SectionSink(int fd, std::uint64_t offset) : fd_(fd), offset_(offset) { buffer_.reserve(kPieceBytes); }

  void put(const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0 && ok_) {
      const std::size_t take = std::min(n, kPieceBytes - buffer_.size());
      buffer_.append(p, take);
      p += take;
      n -= take;
      if (buffer_.size() == kPieceBytes) flush();
    }
  }
  template <class T>
  void put_value(const T& v) {
    put(&v, sizeof v);
  }

  // Writes what is left; the section's length and checksum, or the errno.
  Result<std::pair<std::uint64_t, std::uint64_t>> finish() {
    if (!buffer_.empty()) flush();
    if (!ok_) return fail(platform::os_error_text(error_));
    return std::make_pair(length_, sum_.value(length_));
  }

 private:
  void flush() {
    sum_.add_piece(buffer_.data(), buffer_.size());
    for (std::size_t done = 0; done < buffer_.size() && ok_;) {
      const ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(offset_ + length_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok_ = false;
        error_ = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    length_ += buffer_.size();
    buffer_.clear();
  }

  int fd_;
  std::uint64_t offset_;
  std::uint64_t length_ = 0;
  std::string buffer_;
  SectionChecksum sum_;
  bool ok_ = true;
  int error_ = 0;
};

template <class Sink, class T>
void encode(Sink& out, const T& v) {
  if constexpr (std::is_arithmetic_v<T>) {
    out.put_value(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out.put_value(static_cast<std::uint64_t>(v.size()));
    out.put(v.data(), v.size());
  } else if constexpr (StoredAsWords<T>) {
    encode(out, v.words());
  } else if constexpr (ListsFields<T>) {
    v.for_each_field([&](const char*, const auto& m) { encode(out, m); });
  } else if constexpr (IsPair<T>::value) {
    encode(out, v.first);
    encode(out, v.second);
  } else if constexpr (Optional<T>) {
    out.put_value(static_cast<std::uint8_t>(v.has_value()));
    if (v) encode(out, *v);
  } else if constexpr (Map<T>) {
    std::vector<const typename T::value_type*> entries;
    for (const auto& e : v) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    out.put_value(static_cast<std::uint64_t>(entries.size()));
    for (const auto* e : entries) {
      encode(out, e->first);
      encode(out, e->second);
    }
  } else {
    out.put_value(static_cast<std::uint64_t>(v.size()));
    if constexpr (std::is_arithmetic_v<typename T::value_type>) {
      out.put(v.data(), v.size() * sizeof(typename T::value_type));
    } else {
      for (const auto& e : v) encode(out, e);
    }
  }
}

// --- decoding ----------------------------------------------------------------

// The bytes of one section, read from the front; any read past the end
// marks it bad and yields zeros.
class SectionSource {
 public:
  explicit SectionSource(std::string_view bytes) : rest_(bytes) {}

  bool take(void* out, std::size_t n) {
    if (n == 0) return ok_;  // an empty vector's data() may be null
    if (!ok_ || n > rest_.size()) {
      ok_ = false;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, rest_.data(), n);
    rest_.remove_prefix(n);
    return true;
  }
  // A count of elements each at least `element_bytes` long that the rest
  // can hold; nothing (and marked bad) otherwise.
  std::optional<std::size_t> count(std::size_t element_bytes) {
    std::uint64_t n = 0;
    if (!take(&n, sizeof n)) return std::nullopt;
    if (element_bytes > 0 && n > rest_.size() / element_bytes) {
      ok_ = false;
      return std::nullopt;
    }
    return static_cast<std::size_t>(n);
  }
  void refuse() { ok_ = false; }
  bool ok() const { return ok_; }
  bool done() const { return ok_ && rest_.empty(); }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

template <class T>
void decode(SectionSource& in, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    std::uint8_t byte = 0;
    static_assert(sizeof(bool) == 1);
    in.take(&byte, 1);
    if (byte > 1) in.refuse();  // no bool is written so
    v = byte == 1;
  } else if constexpr (std::is_arithmetic_v<T>) {
    in.take(&v, sizeof v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (auto n = in.count(1)) {
      v.resize(*n);
      in.take(v.data(), *n);
    }
  } else if constexpr (StoredAsWords<T>) {
    typename T::Words words;
    decode(in, words);
    v = T(std::move(words));
  } else if constexpr (ListsFields<T>) {
    v.for_each_field([&](const char*, auto& m) { decode(in, m); });
  } else if constexpr (IsPair<T>::value) {
    decode(in, v.first);
    decode(in, v.second);
  } else if constexpr (Optional<T>) {
    bool has = false;
    decode(in, has);
    if (has) decode(in, v.emplace());
  } else if constexpr (Map<T>) {
    if (auto n = in.count(1)) {
      for (std::size_t i = 0; i < *n && in.ok(); ++i) {
        typename T::key_type key{};
        typename T::mapped_type value{};
        decode(in, key);
        decode(in, value);
        if (in.ok()) v.emplace(std::move(key), std::move(value));
      }
    }
  } else {
    using E = typename T::value_type;
    if constexpr (std::is_arithmetic_v<E>) {
      if (auto n = in.count(sizeof(E))) {
        v.resize(*n);
        in.take(v.data(), *n * sizeof(E));
      }
    } else if (auto n = in.count(1)) {
      // Grown as elements read well, never sized by the count alone.
      for (std::size_t i = 0; i < *n && in.ok(); ++i) decode(in, v.emplace_back());
    }
  }
}

// --- the file ------------------------------------------------------------------

// Sections read at once: the largest (the spec rows) takes about half the
// time, the others share the rest.
constexpr unsigned kReadThreads = 4;

// A section's bytes as read, not set to zeros first.
class SectionBytes {
 public:
  explicit SectionBytes(std::size_t n) : bytes_(new char[n]), size_(n) {}
  char* data() { return bytes_.get(); }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t byte_order;
  std::uint64_t layout;
  LibraryIdentity library;
  std::uint64_t directory_offset;
  std::uint64_t directory_bytes;
  std::uint64_t directory_checksum;
  std::uint64_t checksum;  // of the bytes above
};
static_assert(std::is_trivially_copyable_v<Header>);
constexpr std::size_t kHeaderBytes = sizeof(Header);

std::uint64_t header_checksum(const Header& h) { return checksum(&h, offsetof(Header, checksum)); }

struct DirectoryEntry {
  std::string name;
  std::uint64_t offset = 0, length = 0, checksum = 0;

  template <class V>
  void for_each_field(V&& v) { fields(*this, v); }
  template <class V>
  void for_each_field(V&& v) const { fields(*this, v); }
  template <class Self, class V>
  static void fields(Self& e, V& v) {
    v("name", e.name);
    v("offset", e.offset);
    v("length", e.length);
    v("checksum", e.checksum);
  }
};

// Owns one descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool read_exactly(int fd, void* out, std::size_t n, std::uint64_t offset) {
  auto* p = static_cast<char*>(out);
  for (std::size_t done = 0; done < n;) {
    const ssize_t got = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

KeptFileRefusal damaged(std::string reason) { return {KeptFileProblem::damaged, std::move(reason)}; }
KeptFileRefusal stale(std::string reason) { return {KeptFileProblem::stale, std::move(reason)}; }

// The header of the open kept file `fd` of `size` bytes, checked against
// this build and `library`.
Result<Header> checked_header(int fd, std::uint64_t size, const LibraryIdentity& library,
                              std::optional<KeptFileRefusal>& refusal) {
  Header h{};
  if (size < kHeaderBytes || !read_exactly(fd, &h, kHeaderBytes, 0)) {
    refusal = damaged("the file is shorter than its header");
    return fail(refusal->reason);
  }
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) refusal = damaged("not a kept search data file");
  else if (h.checksum != header_checksum(h)) refusal = damaged("its header does not match its checksum");
  else if (h.version != kContainerVersion || h.byte_order != kByteOrderMark) refusal = stale("written in another format");
  else if (h.layout != layout_signature()) refusal = stale("written by a build with other search data");
  else if (!(h.library == library)) refusal = stale("made for another library file");
  if (refusal) return fail(refusal->reason);
  return h;
}

}  // namespace

Result<LibraryIdentity> library_identity(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(platform::os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(platform::os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file: " + path.string());
  std::string head(std::min<std::uint64_t>(kIdentityHeadBytes, static_cast<std::uint64_t>(info.st_size)), '\0');
  if (!read_exactly(fd.get(), head.data(), head.size(), 0)) return fail(platform::os_error_text(errno ? errno : EIO));
  LibraryIdentity id;
  id.size_bytes = static_cast<std::uint64_t>(info.st_size);
  id.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  id.inode = static_cast<std::uint64_t>(info.st_ino);
  id.head_checksum = checksum(head.data(), head.size());
  return id;
}

Status write_derived_file(const fs::path& path, const LibraryIdentity& library, const DerivedData& data) {
  auto temporary = platform::create_temporary_file(path.parent_path());
  if (!temporary) return temporary.error();
  Fd fd(temporary->fd);
  const auto abandon = [&](const std::string& why) -> Status {
    std::error_code ignored;
    fs::remove(temporary->path, ignored);
    return fail(why);
  };

  std::vector<DirectoryEntry> directory;
  std::uint64_t offset = kHeaderBytes;
  std::optional<std::string> failure;
  data.for_each_array([&](const char* name, const auto& member) {
    if (failure) return;
    SectionSink sink(fd.get(), offset);
    encode(sink, member);
    auto written = sink.finish();
    if (!written) {
      failure = written.error().message;
      return;
    }
    directory.push_back({name, offset, written->first, written->second});
    offset += written->first;
  });
  if (failure) return abandon(*failure);

  SectionSink sink(fd.get(), offset);
  encode(sink, directory);
  auto written = sink.finish();
  if (!written) return abandon(written.error().message);

  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kContainerVersion;
  h.byte_order = kByteOrderMark;
  h.layout = layout_signature();
  h.library = library;
  h.directory_offset = offset;
  h.directory_bytes = written->first;
  h.directory_checksum = written->second;
  h.checksum = header_checksum(h);
  if (::pwrite(fd.get(), &h, kHeaderBytes, 0) != static_cast<ssize_t>(kHeaderBytes)) {
    return abandon(platform::os_error_text(errno ? errno : EIO));
  }
  if (::close(fd.release()) != 0) return abandon(platform::os_error_text(errno));
  std::error_code renamed;
  fs::rename(temporary->path, path, renamed);
  if (renamed) return abandon(platform::os_error_text(renamed));
  return ok_status();
}

std::optional<KeptFileRefusal> check_derived_file_header(const fs::path& path, const LibraryIdentity& library) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return damaged(platform::os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return damaged("not a regular file");
  std::optional<KeptFileRefusal> refusal;
  (void)checked_header(fd.get(), static_cast<std::uint64_t>(info.st_size), library, refusal);
  return refusal;
}

ReadDerived read_derived_file(const fs::path& path, const LibraryIdentity& library, std::uint64_t max_bytes) {
  ReadDerived out;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    out.refusal = damaged(platform::os_error_text(errno));
    return out;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    out.refusal = damaged("not a regular file");
    return out;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_bytes) {
    out.refusal = damaged("it is larger than search data of this library can be");
    return out;
  }
  auto header = checked_header(fd.get(), size, library, out.refusal);
  if (!header) return out;

  // A section's bytes, read whole and held to their checksum; nothing when
  // they lie outside the file or do not match.
  const auto section = [&](std::uint64_t at, std::uint64_t length, std::uint64_t sum) -> std::optional<SectionBytes> {
    if (at < kHeaderBytes || at > size || length > size - at) return std::nullopt;
    SectionBytes bytes(length);
    if (!read_exactly(fd.get(), bytes.data(), length, at)) return std::nullopt;
    if (section_checksum(bytes.view()) != sum) return std::nullopt;
    return bytes;
  };

  // The directory ends the file: anything after it is no part of it.
  const bool ends_file = header->directory_offset <= size && header->directory_bytes == size - header->directory_offset;
  auto directory_bytes = ends_file ? section(header->directory_offset, header->directory_bytes, header->directory_checksum)
                                   : std::nullopt;
  if (!directory_bytes) {
    out.refusal = damaged("its directory is cut short or changed");
    return out;
  }
  std::vector<DirectoryEntry> entries;
  SectionSource directory_source(directory_bytes->view());
  decode(directory_source, entries);
  if (!directory_source.done()) {
    out.refusal = damaged("its directory does not read");
    return out;
  }
  std::map<std::string, const DirectoryEntry*> by_name;
  for (const auto& e : entries) {
    if (e.offset + e.length > header->directory_offset || e.offset + e.length < e.offset) {
      out.refusal = damaged("section " + e.name + " lies outside the file");
      return out;
    }
    by_name.emplace(e.name, &e);
  }

  // Each member read from its section, several sections at once; the first
  // refusal in member order is the answer.
  DerivedData data;
  std::vector<std::function<std::optional<KeptFileRefusal>()>> reads;
  data.for_each_array([&](const char* name, auto& member) {
    reads.push_back([&, name, m = &member]() -> std::optional<KeptFileRefusal> {
      const auto it = by_name.find(name);
      if (it == by_name.end()) return damaged(std::string("it has no section ") + name);
      auto bytes = section(it->second->offset, it->second->length, it->second->checksum);
      if (!bytes) return damaged(std::string("section ") + name + " is cut short or changed");
      SectionSource source(bytes->view());
      decode(source, *m);
      if (!source.done()) return damaged(std::string("section ") + name + " does not read");
      return std::nullopt;
    });
  });
  std::vector<std::optional<KeptFileRefusal>> refusals(reads.size());
  std::atomic<std::size_t> next{0};
  on_threads(kReadThreads, [&] {
    for (std::size_t i; (i = next++) < reads.size();) refusals[i] = reads[i]();
  });
  for (auto& r : refusals) {
    if (r) {
      out.refusal = std::move(r);
      return out;
    }
  }
  out.data = std::move(data);
  return out;
}

}  // namespace qm
