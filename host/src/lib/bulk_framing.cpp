#include "bulk_framing.hpp"

#include <algorithm>

#include "json_text.hpp"
#include "utf8.hpp"

namespace larkspen {

// ---- Large strings beside the JSON ----

namespace {

void pack(nlohmann::json& value, const std::string& nonce, std::vector<std::string>& blobs) {
  if (value.is_string() && value.get_ref<const std::string&>().size() >= kLargeString) {
    blobs.push_back(std::move(value.get_ref<std::string&>()));
    // The string has already been moved out, so replacing the value with its marker loses nothing.
    value = nlohmann::json{{nonce, blobs.size() - 1}};
  } else if (value.is_structured()) {
    for (auto& item : value) pack(item, nonce, blobs);
  }
}

bool is_marker(const nlohmann::json& value, const std::string& nonce) {
  return value.is_object() && value.size() == 1 && value.contains(nonce);
}

}  // namespace

PackedJson pack_large_strings(nlohmann::json value, const std::string& nonce) {
  PackedJson packed;
  if (!nonce.empty()) pack(value, nonce, packed.blobs);
  packed.json = to_json_text(value);
  return packed;
}

namespace {

// Each string is moved into its place, so a second marker naming it would
// get an empty string in place of the data: such a request is refused.
bool unpack(nlohmann::json& value, const std::string& nonce, std::vector<std::string>& blobs,
            std::vector<bool>& taken) {
  if (!value.is_structured()) return true;
  if (is_marker(value, nonce)) {
    const auto& index = value[nonce];
    if (!index.is_number_unsigned() || index.get<uint64_t>() >= blobs.size() || taken[index.get<size_t>()])
      return false;
    taken[index.get<size_t>()] = true;
    value = std::move(blobs[index.get<size_t>()]);
    return true;
  }
  for (auto& item : value)
    if (!unpack(item, nonce, blobs, taken)) return false;
  return true;
}

}  // namespace

bool unpack_large_strings(nlohmann::json& value, const std::string& nonce, std::vector<std::string>& blobs) {
  if (nonce.empty()) return true;
  std::vector<bool> taken(blobs.size());
  return unpack(value, nonce, blobs, taken);
}


// ---- Framed bodies ----

namespace {

// A declared size is only a hint for reserving memory; the bytes that come
// decide. This keeps a wrong header from asking for absurd amounts at once.
constexpr size_t kMaxReserve = size_t{256} << 20;

}  // namespace

// Keeps the first reason only, and returns false so that callers can record an error and leave in
// one statement.
bool FramedRequestReader::fail(std::string message) {
  if (error_.empty()) error_ = "invalid request: " + std::move(message);
  return false;
}

bool FramedRequestReader::feed(std::string_view bytes) {
  if (!error_.empty()) return false;
  // A false result means either that the newline has not come yet or that the header is bad; the
  // error text tells the two apart, and only the second makes feed() fail.
  if (!header_done_ && !read_header_line(bytes)) return error_.empty();
  read_blobs(bytes);
  if (!error_.empty()) return false;
  // read_blobs() stops once the last declared string is full, so any bytes still left belong to
  // nothing.
  if (!bytes.empty()) return fail("more bytes than the header declares");
  return true;
}

bool FramedRequestReader::read_header_line(std::string_view& bytes) {
  const size_t end = bytes.find('\n');
  const size_t take = end == std::string_view::npos ? bytes.size() : end;
  // Tested before the append, so the stored header stays within the limit even when one piece is
  // huge.
  if (header_.size() + take > kMaxHeader) return fail("the header line is too long");
  header_.append(bytes.substr(0, take));
  if (end == std::string_view::npos) {
    bytes = {};
    return false;
  }
  // The bytes after the newline stay in the caller's view and become the start of the first
  // string.
  bytes.remove_prefix(end + 1);
  header_done_ = true;
  return parse_header();
}

bool FramedRequestReader::parse_header() {
  JsonParse parsed = parse_json_text(header_);
  if (!parsed.ok()) return fail("header: " + parsed.error);
  const auto& head = parsed.value;
  if (!head.is_object() || !head.contains("json") || !head["json"].is_string() || !head.contains("nonce") ||
      !head["nonce"].is_string() || !head.contains("sizes") || !head["sizes"].is_array())
    return fail("header needs json, nonce and sizes");
  const auto& sizes = head["sizes"];
  if (sizes.size() > kMaxStrings) return fail("more than " + std::to_string(kMaxStrings) + " strings");
  size_t total = 0;
  for (const auto& size : sizes) {
    if (!size.is_number_unsigned()) return fail("a size is not a byte count");
    const auto bytes = size.get<uint64_t>();
    // The comparison subtracts because a sum could wrap around. With 600 MiB counted, 424 MiB of
    // the 1 GiB limit remain, and a size near the 64-bit maximum is still refused. total never
    // passes kMaxBody, so the subtraction cannot wrap either.
    if (bytes > kMaxBody - total) return fail("the strings are larger than a request may be");
    total += static_cast<size_t>(bytes);
    sizes_.push_back(static_cast<size_t>(bytes));
  }
  // The request inside the header is itself JSON text in a string; it is kept as text here, with
  // its markers still in place.
  request_.json = head["json"].get<std::string>();
  request_.nonce = head["nonce"].get<std::string>();
  request_.blobs.resize(sizes_.size());
  header_.clear();
  return true;
}

void FramedRequestReader::read_blobs(std::string_view& bytes) {
  while (!bytes.empty() && current_ < sizes_.size()) {
    std::string& blob = request_.blobs[current_];
    // Room for the whole string once its first bytes are here; the header
    // alone reserves nothing.
    if (blob.empty()) blob.reserve(std::min(sizes_[current_], kMaxReserve));
    // A string of size 0 takes nothing, counts as complete at once and lets the next one start
    // with the same bytes.
    const size_t take = std::min(bytes.size(), sizes_[current_] - blob.size());
    blob.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    const bool complete = blob.size() == sizes_[current_];
    if (!check_utf8(complete)) return;
    if (complete) {
      ++current_;
      // The count belongs to one string, so the next starts from zero.
      checked_ = 0;
    }
  }
  // Empty blobs at the end are complete without any bytes.
  while (current_ < sizes_.size() && sizes_[current_] == 0) ++current_;
}

// Checks what arrived of the current string; a character cut between two
// pieces waits for the next one, unless the string is complete.
bool FramedRequestReader::check_utf8(bool complete) {
  const std::string& blob = request_.blobs[current_];
  bool ill_formed = false;
  // Only the bytes after the checked part are looked at again. If a one-byte letter and a
  // three-byte character arrive as two bytes and two bytes, the count is 1 after the first piece
  // and 4 after the second.
  checked_ += utf8_checked_prefix(std::string_view(blob).substr(checked_), ill_formed);
  // A string that ends in the middle of a character fails here, even if the next string's bytes
  // would complete it.
  if (ill_formed || (complete && checked_ != blob.size()))
    return fail("string " + std::to_string(current_) + " is not UTF-8");
  return true;
}

std::optional<FramedRequest> FramedRequestReader::finish() {
  if (!error_.empty()) return std::nullopt;
  if (!header_done_) return fail("the body ends inside its header"), std::nullopt;
  std::string_view none;
  read_blobs(none);
  if (!error_.empty()) return std::nullopt;
  if (current_ < sizes_.size()) return fail("the body ends before its data does"), std::nullopt;
  // The request is moved out, so finish() is to be called once and the reader is spent afterwards.
  return std::move(request_);
}

// With nonce "n", an answer that is one string of 100000 bytes gives two pieces: a header whose
// json is {"n":0} and whose sizes are [100000], and then the string.
std::vector<std::string> frame_answer(Answer answer, const std::string& nonce) {
  PackedJson packed = pack_large_strings(std::move(answer.value), nonce);
  nlohmann::json sizes = nlohmann::json::array();
  // The sizes are read before the blobs are moved into the pieces, since a moved string no longer
  // tells its length.
  for (const auto& blob : packed.blobs) sizes.push_back(blob.size());
  std::vector<std::string> pieces;
  pieces.reserve(packed.blobs.size() + 1);
  pieces.push_back(to_json_text({{"ok", answer.success}, {"json", std::move(packed.json)}, {"sizes", sizes}}) + "\n");
  for (auto& blob : packed.blobs) pieces.push_back(std::move(blob));
  return pieces;
}

}  // namespace larkspen
