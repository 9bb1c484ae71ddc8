/*
 * Loads the compressed bytes plus trailing bytes as the running module, sets the globals
 * DecodeEntry reads as entry extraction would, decodes into a temporary file, and returns that
 * file's bytes with the counter, stream position and CRC left behind.
 */
#include "tests/support/stub_decode.h"

#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "archive/crc_output.h"
#include "archive/header_reader.h"
#include "archive/payload_stream.h"
#include "common/state.h"
#include "decode/window_decoder.h"
#include "tests/support/running_module.h"
#include "win32/host.h"

namespace stubdecode {

namespace {

std::string ScratchPath() {
  return (std::filesystem::temp_directory_path() / ("sfx-stubdecode-" + std::to_string(getpid()) + ".out"))
      .string();
}
}  // namespace

Result Decode(const std::vector<uint8_t>& compressed, uint32_t originalSize,
              const std::vector<uint8_t>& trailing) {
  std::vector<uint8_t> payload = compressed;
  payload.insert(payload.end(), trailing.begin(), trailing.end());
  harness::UseModuleBytes(payload, "ENTRY.ARJ");
  BuildCrcTable();
  ArchiveStream = OpenPayloadStream("", "rb");
  // Only the entry's own bytes are counted, so a stream position past compressed.size() shows a
  // read into the trailing bytes.
  CompressedLeft = int32_t(compressed.size());
  OriginalSize = int32_t(originalSize);
  // Starts at all ones; Decode complements it at the end.
  RunningCrc = 0xFFFFFFFFu;
  std::string path = ScratchPath();
  OutputFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  DecodeEntry();
  // Closed and reset before reading back, so the written bytes are on disk and no later code finds
  // the handle open.
  CloseHandle(OutputFile);
  OutputFile = INVALID_HANDLE_VALUE;

  Result r;
  {
    std::ifstream in(path, std::ios::binary);
    r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
  r.compressedLeft = CompressedLeft;
  r.streamPosition = ArchiveStream->position;
  r.crc = ~RunningCrc;
  return r;
}

}  // namespace stubdecode
