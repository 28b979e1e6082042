// A draft file as the next start finds it: any bytes, since a crash, a full
// disk or another program may have left them. It is read whole or refused
// with a reason; what is read is a draft the store could have written, and
// it reads back the same once written again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "draft_format.hpp"
#include "fuzz_check.hpp"
#include "reference_utf8.hpp"

using namespace larkspen;

namespace {

bool same(const Draft& a, const Draft& b) {
  return a.tab == b.tab && a.title == b.title && a.body == b.body && a.path == b.path && a.kind == b.kind &&
         a.line_ending == b.line_ending && a.time == b.time;
}

void check_written_again(const Draft& draft) {
  std::string fault;
  const auto again = parse_draft(draft_header(draft) + draft.body, fault);
  FUZZ_REQUIRE(again);
  FUZZ_REQUIRE(fault.empty());
  FUZZ_REQUIRE(same(*again, draft));
}

// A draft made of parts, as the page's store_draft would hand them over.
Draft made_draft(FuzzedDataProvider& in) {
  static const char* const kKinds[] = {"note", "text", "write", "Note", ""};
  static const char* const kEndings[] = {"", "\n", "\r\n", "\r", "\n\r"};
  Draft draft;
  draft.tab = in.ConsumeRandomLengthString(140);
  draft.title = in.ConsumeRandomLengthString(64);
  if (in.ConsumeBool()) draft.path = in.ConsumeRandomLengthString(64);
  draft.kind = in.PickValueInArray(kKinds);
  draft.line_ending = in.PickValueInArray(kEndings);
  draft.time = "2027-01-03T18:00:00Z";  // the store's clock, never the page
  draft.body = in.ConsumeRemainingBytesAsString();
  return draft;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault;
  const auto draft = parse_draft(std::string(reinterpret_cast<const char*>(data), size), fault);
  if (draft) {
    FUZZ_REQUIRE(fault.empty());
    FUZZ_REQUIRE(!draft_fault(*draft));
    FUZZ_REQUIRE(is_valid_tab_id(draft->tab));
    check_written_again(*draft);
  } else {
    FUZZ_REQUIRE(!fault.empty());
  }

  FuzzedDataProvider in(data, size);
  const Draft made = made_draft(in);
  if (const auto why = draft_fault(made)) {
    FUZZ_REQUIRE(!why->empty());
  } else {
    FUZZ_REQUIRE(fuzz::reference_valid_utf8(made.title) && fuzz::reference_valid_utf8(made.body));
    check_written_again(made);
  }
  return 0;
}
