// A quick look at whether a segment repeats itself at all, before any real match search: on
// data without repeats (already compressed or encrypted files) the search costs the most
// and finds nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace encoder {

// True when one probe per position into a table of four-byte sequences finds repeats
// covering almost none of data[begin, end) (data[0, begin) may be reached back to). Matches
// the probe misses could still exist, but then they are too few to pay for their codes by
// more than a fraction of a percent.
bool HasAlmostNoRepeats(const uint8_t* data, size_t begin, size_t end);

}  // namespace encoder
