// What sfx check says about a package's signature, from the last package check.
#pragma once

#include <string>

namespace tool {

// One line for the check's report: whether the package is signed, and that the signer's
// certificate table is not covered by the trailer.
std::string SignatureNote();

// Why a check of a signed package could not start, or empty when it is not signed.
std::string SignatureRefusal();

}  // namespace tool
