// Runs DecodeEntry on one entry's compressed bytes the way entry extraction does: the
// payload stream at the data, the sizes set, the output file open.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "archive/crc_output.h"
#include "archive/header_reader.h"
#include "decode/window_decoder.h"
#include "tests/support/harness.h"
#include "win32/internal.h"

namespace fixture {

struct DecodeRun {
  std::optional<UINT> exitCode;  // set when the run ended the process
  std::vector<uint8_t> output;   // every byte written, in order
  std::vector<size_t> pieces;    // sizes of the single writes (when recorded)
  int32_t compressedLeft = 0;    // CompressedLeft afterwards
  uint32_t streamPosition = 0;   // where the payload stream stands afterwards
};

struct DecodeInput {
  std::vector<uint8_t> payload;  // the entry's data starts at `start`
  int32_t compressedLeft = 0;
  int32_t originalSize = 0;
  uint32_t start = 0;
  bool recordPieces = false;  // write into a packet socket, so every write stays one piece
};

inline DecodeRun RunDecode(const DecodeInput& in) {
  DecodeRun result;
  harness::UsePayload(in.payload, "ENTRY.ARJ");
  harness::ScratchDir dir;
  BuildCrcTable();
  ArchiveStream = OpenPayloadStream("", "rb");
  StreamSeek(ArchiveStream, int32_t(in.start), 0);
  CompressedLeft = in.compressedLeft;
  OriginalSize = in.originalSize;
  RunningCrc = 0xFFFFFFFFu;
  OutputFile = CreateFileA("OUT.BIN", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  int sockets[2] = {-1, -1};
  if (in.recordPieces) {
    socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets);
    int size = 1 << 20;
    setsockopt(sockets[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(sockets[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    standin::Handle* h = standin::AsHandle(OutputFile, standin::HandleKind::File);
    close(h->fd);
    h->fd = sockets[0];
  }
  result.exitCode = harness::RunUntilExit([] { DecodeEntry(); });
  // A fatal end leaves the window to the process's end; here the process goes on.
  if (DecodeWindow) GlobalFree(DecodeWindow);
  DecodeWindow = NULL;
  if (in.recordPieces) {
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
      ssize_t n = recv(sockets[1], buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      result.pieces.push_back(size_t(n));
      result.output.insert(result.output.end(), buffer.begin(), buffer.begin() + n);
    }
    close(sockets[1]);
  }
  CloseHandle(OutputFile);
  OutputFile = INVALID_HANDLE_VALUE;
  if (!in.recordPieces) result.output = dir.Read("OUT.BIN");
  result.compressedLeft = CompressedLeft;
  result.streamPosition = ArchiveStream->position;
  return result;
}

// The worked example: one block that decodes to "ABABABAB".
inline const std::vector<uint8_t>& WorkedExample() {
  static const std::vector<uint8_t> bytes = {0x00, 0x03, 0x28, 0x04, 0x4A, 0x08,
                                             0x16, 0xD9, 0x59, 0x80, 0x2B};
  return bytes;
}

}  // namespace fixture
