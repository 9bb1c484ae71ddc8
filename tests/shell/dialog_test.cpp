#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/entry_extract.h"
#include "common/fatal.h"
#include "common/state.h"
#include "decode/format_constants.h"
#include "integrity/package_check.h"
#include "shell/extraction_dialog.h"
#include "shell/installer_run.h"
#include "tests/decode/decode_run.h"
#include "tests/shell/stub_world.h"
#include "tests/support/archive_builder.h"
#include "win32/gdi_record.h"
#include "win32/window.h"

namespace {

using world::Bytes;
using world::CallsNamed;
using world::IndexOf;
namespace dlg = host::dialog;

// Bytes of a package file that are not an archive at all: the check only sums them.
Bytes Noise(size_t n) {
  Bytes b(n);
  uint32_t x = 0x9E3779B9u;
  for (auto& v : b) {
    x = x * 1664525u + 1013904223u;
    v = uint8_t(x >> 24);
  }
  return b;
}

std::vector<std::string> Numbered(int n, size_t width = 4) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    std::string name = "F" + std::to_string(1000 + i).substr(1);
    while (name.size() < width) name += 'x';
    names.push_back(name + ".TXT");
  }
  return names;
}

class Dialog : public testing::Test {
 protected:
  void SetUp() override { world::Install(); }
  void TearDown() override {
    world::InsideBox() = nullptr;
    dlg::SetDriver(nullptr);
  }

  // The archive becomes the running module's payload; the package file holds `file` (by
  // default the archive sealed with its trailer) and is open as the run leaves it.
  void UsePackage(const Bytes& archive, std::optional<Bytes> file = std::nullopt) {
    dir_.Write("PACKAGE.EXE", file ? *file : world::Sealed(archive));
    harness::UsePayload(archive);
    world::Install();
    ASSERT_TRUE(ReadInstallerTexts());  // the default texts, and a count of 111 entries
    PackageFile = CreateFileA((dir_.path() + "/PACKAGE.EXE").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(PackageFile, INVALID_HANDLE_VALUE);
  }

  INT_PTR Run(dlg::Driver driver = nullptr) {
    dlg::SetDriver(std::move(driver));
    return DialogBoxParamA(ModuleInstance, MAKEINTRESOURCE(1), NULL, InitDialog, 0);
  }

  // Delivers ticks until checking is over; returns how many it took.
  static int TicksUntilChecked(HWND d) {
    int ticks = 0;
    while (ExtractionState == StateChecking && dlg::DeliverTick(d)) ++ticks;
    return ticks;
  }

  harness::ScratchDir dir_;
};

TEST_F(Dialog, InitialisationPostsTheStartAndTheStartSetsTheTimer) {
  UsePackage(world::ArchiveOf({}));
  EXPECT_EQ(
      Run([](HWND d) {
        // WM_INITDIALOG has run and returned: only the icon and the posted start.
        EXPECT_EQ(dlg::Names(), (std::vector<std::string>{"DialogBoxParamA", "LoadIconA", "PostMessageA"}));
        EXPECT_EQ(CallsNamed("LoadIconA")[0].a, 1);
        dlg::Call post = CallsNamed("PostMessageA")[0];
        EXPECT_EQ(post.window, d);
        EXPECT_EQ(post.a, 0x040D);
        EXPECT_EQ(post.b, 0);
        EXPECT_EQ(post.c, 0);
        EXPECT_FALSE(dlg::TimerSet(d, 4444));
        EXPECT_EQ(ExtractionState, 0);

        dlg::Calls().clear();
        ASSERT_TRUE(dlg::DeliverPosted(d));
        EXPECT_EQ(dlg::Names(), (std::vector<std::string>{"SetDlgItemTextA", "GetDlgItem", "SetTimer"}));
        EXPECT_EQ(dlg::Calls()[0].a, 55);
        EXPECT_EQ(dlg::Calls()[0].text, "Setup is now integrity checking itself. Please wait.");
        EXPECT_EQ(dlg::Calls()[1].a, 31);
        EXPECT_EQ(dlg::Calls()[2].window, d);
        EXPECT_EQ(dlg::Calls()[2].a, 4444);
        EXPECT_EQ(dlg::Calls()[2].b, 50);
        EXPECT_EQ(ExtractionState, 1);
        EXPECT_EQ(SliceSize, CoveredLength / 49);
        EXPECT_EQ(ProgressControl->id, 31);

        // A second start message, from whoever posts it, reads nothing again.
        dlg::Calls().clear();
        int32_t slice = SliceSize;
        EXPECT_EQ(dlg::Send(d, 0x040D), 0);
        EXPECT_TRUE(dlg::Calls().empty());
        EXPECT_EQ(SliceSize, slice);
        EndDialog(d, 7);
      }),
      7);
}

TEST_F(Dialog, ResultsByMessageAndOtherMessagesDoNothing) {
  UsePackage(world::ArchiveOf({}));
  Run([](HWND d) {
    dlg::Calls().clear();
    EXPECT_EQ(dlg::Send(d, WM_COMMAND, 2, 0), 0);  // no cancel: commands are not handled
    EXPECT_EQ(dlg::Send(d, WM_CLOSE), 0);
    EXPECT_EQ(dlg::Send(d, WM_USER + 12), 0);
    EXPECT_EQ(dlg::Send(d, WM_TIMER, 4444), 0);  // idle: a tick before the start does nothing
    EXPECT_TRUE(dlg::Calls().empty());
    EXPECT_EQ(dlg::Send(d, WM_PAINT), 1);
    EXPECT_EQ(dlg::Send(d, 0x040D), 0);
    EXPECT_EQ(dlg::Send(d, WM_INITDIALOG), 1);
    EndDialog(d, 1);
  });
}

TEST_F(Dialog, CheckingTakesOneTickPerSliceThenTheVerdictAndThePause) {
  struct Case {
    size_t covered;
    int slices;
  };
  for (Case c : {Case{4900, 49}, Case{4901, 50}, Case{2352, 49}, Case{2353, 50}}) {
    SCOPED_TRACE(c.covered);
    ASSERT_EXIT(
        {
          UsePackage(world::ArchiveOf({}), world::Sealed(Noise(c.covered)));
          Run([&](HWND d) {
            dlg::DeliverPosted(d);
            host::gdi::Reset();
            std::vector<int32_t> shown;
            int ticks = 0;
            while (ExtractionState == StateChecking && CheckPosition < CoveredLength) {
              dlg::DeliverTick(d);
              ++ticks;
              shown.push_back(ShownPercent);
            }
            if (ticks != c.slices || shown.back() != 100) std::exit(2);
            // Every slice drew its percentage; the last one the full bar.
            const auto& texts = host::gdi::Recorded().texts;
            if (int(texts.size()) != c.slices || texts.back().text != "100%") std::exit(3);
            if (ExtractionState != StateChecking || ExtractedList) std::exit(4);  // verdict not yet given

            dlg::Calls().clear();
            dlg::DeliverTick(d);  // the verdict, and the transition
            if (dlg::Names() != std::vector<std::string>{"SetDlgItemTextA", "Sleep"}) std::exit(5);
            if (dlg::Calls()[0].text !=
                    "Please wait while Setup extracts the files which will install this application" ||
                dlg::Calls()[1].a != 1000)
              std::exit(6);
            // The list of names is made at the first name.
            if (ExtractionState != StateExtracting || ExtractedList || ExtractedUsed != 0 || FilesDone != 0)
              std::exit(7);
            if (ShownPercent != 100) std::exit(8);  // the full bar stays through the pause
            std::exit(0);
          });
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(Dialog, ExtractionCountsEntriesOutOfTheExpectedHundredAndEleven) {
  std::vector<std::string> names = Numbered(111);
  UsePackage(world::ArchiveOf(names));
  std::vector<int32_t> shown;
  std::vector<std::string> drawn;
  INT_PTR result = Run([&](HWND d) {
    dlg::DeliverPosted(d);
    TicksUntilChecked(d);
    ASSERT_EQ(ExtractionState, StateExtracting);
    while (!dlg::Ended(d)) {
      int32_t before = FilesDone;
      host::gdi::Reset();
      dlg::Calls().clear();
      ASSERT_TRUE(dlg::DeliverTick(d));
      if (FilesDone != before) {
        shown.push_back(ShownPercent);
        const auto& texts = host::gdi::Recorded().texts;
        drawn.push_back(texts.empty() ? "" : texts.back().text);
      }
    }
    // The end tick: the full bar, the timer gone, a pause, then the result.
    EXPECT_EQ(ShownPercent, 100);
    EXPECT_EQ(host::gdi::Recorded().texts.back().text, "100%");
    EXPECT_EQ(dlg::Names(), (std::vector<std::string>{"KillTimer", "Sleep", "EndDialog"}));
    EXPECT_EQ(dlg::Calls()[0].a, 4444);
    EXPECT_EQ(dlg::Calls()[1].a, 1000);
    EXPECT_EQ(ExtractionState, 0);
  });
  EXPECT_EQ(result, 1);

  ASSERT_EQ(shown.size(), 111u);
  EXPECT_EQ(shown[0], 0);
  EXPECT_EQ(shown[1], 0);
  EXPECT_EQ(shown[2], 1);
  EXPECT_EQ(shown[110], 99);
  EXPECT_EQ(drawn[0], "  0%");
  EXPECT_EQ(drawn[110], " 99%");
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i] - shown[i - 1], 1) << i;

  // Every name recorded once, in order, each with its NUL.
  std::string expected;
  for (const std::string& n : names) expected += n + '\0';
  EXPECT_EQ(std::string(ExtractedList, size_t(ExtractedUsed)), expected);
  EXPECT_EQ(dir_.Read("F110.TXT"), fixture::ToBytes("F110.TXT"));
}

// The bar counts to the package's own number of entries: each entry shows its share before it
// (so the first shows 0), and the end tick, right after the last entry, shows 100.
TEST_F(Dialog, TheBarCountsToThePackagesOwnEntries) {
  for (int entries : {1, 5, 111, 300}) {
    SCOPED_TRACE(entries);
    ASSERT_EXIT(
        {
          UsePackage(world::ArchiveOf(Numbered(entries)));
          EntryCount = uint32_t(entries);
          std::vector<int32_t> shown;
          INT_PTR result = Run([&](HWND d) {
            dlg::DeliverPosted(d);
            TicksUntilChecked(d);
            while (!dlg::Ended(d)) {
              int32_t before = FilesDone;
              dlg::DeliverTick(d);
              if (FilesDone != before) shown.push_back(ShownPercent);
            }
          });
          bool ok = result == 1 && int(shown.size()) == entries && ShownPercent == 100;
          for (int i = 0; ok && i < entries; ++i) ok = shown[size_t(i)] == i * 100 / entries;
          std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

// A large entry is written inside one tick, and between its writes the dialog reads its
// messages, as Windows expects of a window that is not to be called not responding: a repaint
// is drawn at once, and a tick that comes meanwhile finds the dialog busy and does nothing.
TEST_F(Dialog, ALargeEntryKeepsTheDialogAnsweringItsMessages) {
  Bytes big(3 * StoreChunk + 5);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i ^ (i >> 9));
  fixture::ArchiveBuilder b;
  fixture::HeaderFields f;
  f.name = "BIG.BIN";
  b.MainHeader()
      .Stored("A.TXT", fixture::ToBytes("a"))
      .Entry(f, big)
      .Stored("Z.TXT", fixture::ToBytes("z"))
      .End();
  UsePackage(b.bytes());
  EntryCount = 3;
  static int handed;
  static HWND dialogWindow;
  handed = 0;
  // Inside BIG.BIN's second write: a tick of the dialog's timer and a repaint are waiting.
  dlg::SetPeekHook([](MSG* m) {
    if (FilesDone != 1 || handed >= 2) return false;
    m->hwnd = dialogWindow;
    m->message = handed++ == 0 ? WM_TIMER : WM_PAINT;
    m->wParam = 4444;
    return true;
  });
  std::vector<std::string> during;
  INT_PTR result = Run([&](HWND d) {
    dialogWindow = d;
    dlg::DeliverPosted(d);
    TicksUntilChecked(d);
    ASSERT_TRUE(dlg::DeliverTick(d));  // A.TXT
    dlg::Calls().clear();
    host::gdi::Reset();
    ASSERT_TRUE(dlg::DeliverTick(d));  // BIG.BIN
    during = dlg::Names();
    EXPECT_EQ(FilesDone, 2);
    while (!dlg::Ended(d)) dlg::DeliverTick(d);
  });
  dlg::SetPeekHook(nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(handed, 2);
  // The tick dispatched inside the entry did nothing; the repaint drew the bar, and only
  // then was the entry finished and its percentage drawn.
  std::vector<std::string> expected = {"DispatchMessageA", "DispatchMessageA", "BeginPaint", "DrawIcon",
                                       "EndPaint"};
  ASSERT_GE(during.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(during.begin(), during.begin() + std::ptrdiff_t(expected.size())),
            expected);
  EXPECT_EQ(dir_.Read("BIG.BIN"), big);
  EXPECT_EQ(std::string(ExtractedList, size_t(ExtractedUsed)), std::string("A.TXT\0BIG.BIN\0Z.TXT\0", 20));
}

TEST_F(Dialog, ShortAndEmptyArchivesJumpToTheFullBar) {
  struct Case {
    int entries;
    std::vector<int32_t> shown;  // per entry
  };
  for (const Case& c : {Case{0, {}}, Case{3, {0, 0, 1}}}) {
    SCOPED_TRACE(c.entries);
    ASSERT_EXIT(
        {
          UsePackage(world::ArchiveOf(Numbered(c.entries)));
          std::vector<int32_t> shown;
          INT_PTR result = Run([&](HWND d) {
            dlg::DeliverPosted(d);
            TicksUntilChecked(d);
            while (!dlg::Ended(d)) {
              int32_t before = FilesDone;
              dlg::DeliverTick(d);
              if (FilesDone != before) shown.push_back(ShownPercent);
            }
          });
          bool ok = result == 1 && shown == c.shown && ShownPercent == 100 &&
                    (ExtractedList != nullptr) == (c.entries != 0) &&
                    ExtractedUsed == c.entries * 9;  // "Fnnn.TXT" and its NUL
          std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(Dialog, FailedCheckKillsTheTimerBeforeItsBoxAndEndsWithZero) {
  Bytes archive = world::ArchiveOf({"A.TXT"});
  Bytes file = world::Sealed(archive);
  file[file.size() / 2] ^= 0x01;
  UsePackage(archive, file);
  size_t callsInBox = 0;
  world::InsideBox() = [&](const char*) {
    // A WM_TIMER already queued when the timer died reaches the dialog from the box's loop.
    callsInBox = dlg::Calls().size();
    dlg::Send(dlg::Active(), WM_TIMER, 4444);
    callsInBox = dlg::Calls().size() - callsInBox;
  };
  EXPECT_EQ(Run(), 0);

  long kill = IndexOf("KillTimer"), box = IndexOf("MessageBoxA"), end = IndexOf("EndDialog");
  ASSERT_GE(kill, 0);
  EXPECT_LT(kill, box);
  EXPECT_LT(box, end);
  dlg::Call shownBox = dlg::Calls()[size_t(box)];
  EXPECT_EQ(shownBox.window, CallsNamed("SetTimer")[0].window);  // owned by the dialog
  EXPECT_EQ(shownBox.a, MB_ICONERROR);
  EXPECT_EQ(shownBox.b, 0);  // null caption
  EXPECT_EQ(shownBox.text,
            "Integrity check failed. The Self-Extracting file is corrupted and therefore unusable.\n\n"
            "The problem can (for example) be a network transmission error or a computer virus.");
  EXPECT_EQ(dlg::Calls()[size_t(end)].a, 0);
  EXPECT_EQ(callsInBox, 0u);
  EXPECT_EQ(CallsNamed("MessageBoxA").size(), 1u);
  EXPECT_TRUE(CallsNamed("Sleep").empty());
  EXPECT_EQ(ExtractedList, nullptr);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"PACKAGE.EXE"}));
}

TEST_F(Dialog, CheckThatCannotStartIsAFailedCheck) {
  struct Case {
    const char* what;
    bool invalidHandle;
    size_t fileSize;
  };
  for (Case c : {Case{"no package file", true, 100}, Case{"63-byte file", false, 63}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EXIT(
        {
          UsePackage(world::ArchiveOf({"A.TXT"}), Noise(c.fileSize));
          if (c.invalidHandle) {
            CloseHandle(PackageFile);
            PackageFile = INVALID_HANDLE_VALUE;
          }
          INT_PTR result = Run([](HWND d) {
            dlg::DeliverPosted(d);
            for (int i = 0; i < 5; ++i) dlg::Send(d, WM_TIMER, 4444);  // nothing waits for a slice
          });
          auto boxes = CallsNamed("MessageBoxA");
          bool ok = result == 0 && boxes.size() == 1 && boxes[0].window && boxes[0].a == MB_ICONERROR &&
                    boxes[0].text.rfind("Integrity check failed.", 0) == 0 &&
                    CallsNamed("SetTimer").empty() && ExtractedList == nullptr &&
                    IndexOf("EndDialog") > IndexOf("MessageBoxA");
          std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST_F(Dialog, TicksFromAnEntrysQuestionDoNothing) {
  UsePackage(world::ArchiveOf({"A.TXT", "B.TXT"}));
  dir_.Write("A.TXT", fixture::ToBytes("old"));
  int questions = 0;
  world::InsideBox() = [&](const char* text) {
    if (std::string(text) != "A.TXT exists, Overwrite?") return;
    ++questions;
    int32_t done = FilesDone;
    size_t calls = dlg::Calls().size();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(dlg::DeliverTick(dlg::Active()));
    EXPECT_EQ(FilesDone, done);
    EXPECT_EQ(dlg::Calls().size(), calls);
    EXPECT_EQ(ExtractedUsed, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/B.TXT"));  // the next entry waits
  };
  world::Answers() = {IDYES, IDNO};  // replace this one; ask again next time
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(dir_.Read("A.TXT"), fixture::ToBytes("A.TXT"));
  EXPECT_EQ(dir_.Read("B.TXT"), fixture::ToBytes("B.TXT"));
  EXPECT_EQ(std::string(ExtractedList, size_t(ExtractedUsed)), std::string("A.TXT\0B.TXT\0", 12));
}

TEST_F(Dialog, TransitionIsNotEnteredAgainFromABoxItShows) {
  // A main header too short for its fields, with a right CRC: the search accepts it and the
  // reader ends with "Bad header" while the archive is being opened.
  fixture::HeaderFields shortMain;
  shortMain.rawBasic = Bytes(10, 0x02);
  fixture::ArchiveBuilder b;
  b.Raw(fixture::Header(shortMain, 0)).End().Raw(Bytes(64, 0));  // a package the check can start on
  UsePackage(b.bytes());
  world::InsideBox() = [](const char*) {
    for (int i = 0; i < 3; ++i) dlg::DeliverTick(dlg::Active());
  };
  std::optional<UINT> exit;
  try {
    Run();
  } catch (const harness::ProcessExit& e) {
    exit = e.code;
  }
  EXPECT_EQ(exit, 1u);
  auto boxes = CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Bad header");
  EXPECT_EQ(CallsNamed("SetDlgItemTextA").size(), 2u);  // checking, extracting: once each
  EXPECT_TRUE(CallsNamed("Sleep").empty());
}

TEST_F(Dialog, RepaintDrawsTheIconAndTheBarOnlyOnceAPercentageIsShown) {
  UsePackage(world::ArchiveOf({}), world::Sealed(Noise(4900)));
  Run([](HWND d) {
    dlg::DeliverPosted(d);
    struct Step {
      int ticks;
      const char* bar;  // nullptr: the control keeps its own white rectangle
    };
    for (Step s : {Step{0, nullptr}, Step{1, "  2%"}, Step{48, "100%"}}) {
      SCOPED_TRACE(s.ticks);
      for (int i = 0; i < s.ticks; ++i) dlg::DeliverTick(d);
      dlg::Calls().clear();
      host::gdi::Reset();
      EXPECT_EQ(dlg::Paint(d), 1);
      EXPECT_EQ(dlg::Names(), (std::vector<std::string>{"BeginPaint", "DrawIcon", "EndPaint"}));
      dlg::Call icon = dlg::Calls()[1];
      EXPECT_EQ(icon.window, d);  // drawn on the dialog's own paint context
      EXPECT_EQ(icon.a, 15);
      EXPECT_EQ(icon.b, 10);
      EXPECT_EQ(icon.c, 1);
      const auto& texts = host::gdi::Recorded().texts;
      if (s.bar) {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, s.bar);
      } else {
        EXPECT_TRUE(host::gdi::Recorded().calls.empty());
      }
    }
    EndDialog(d, 1);
  });
}

TEST_F(Dialog, ListOfNamesGrowsPastItsFirstBlock) {
  std::vector<std::string> names = Numbered(40, 96);  // 101 bytes each with the NUL: 4040 in all
  UsePackage(world::ArchiveOf(names));
  EXPECT_EQ(Run(), 1);
  std::string expected;
  for (const std::string& n : names) expected += n + '\0';
  ASSERT_GT(expected.size(), size_t(ExtractedListBytes));
  EXPECT_EQ(std::string(ExtractedList, size_t(ExtractedUsed)), expected);
  EXPECT_GE(ExtractedCapacity, ExtractedUsed);

  EXPECT_EQ(harness::RunUntilExit([] { CleanupAndExit(1); }), 1u);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"PACKAGE.EXE"}));
}

// Each block the run allocates, failing on its own: the run ends with "Not enough memory.",
// whatever the block was for. Size 0 fails nothing, to show that the package extracts whole
// otherwise.
struct AllocationCase {
  const char* name;
  SIZE_T (*size)(SIZE_T packageSize);
};
SIZE_T failingSize = 0;
bool FailThatSize(SIZE_T bytes) {
  return failingSize != 0 && bytes == failingSize;
}

// A stored entry, then one compressed entry (one block that decodes to "ABABABAB").
Bytes StoredAndCompressed() {
  fixture::HeaderFields compressed;
  compressed.method = 1;
  compressed.name = "AB.TXT";
  compressed.originalSize = 8;
  compressed.fileCrc = fixture::Crc32(fixture::ToBytes("ABABABAB"));
  fixture::ArchiveBuilder b;
  b.MainHeader()
      .Stored("S.TXT", fixture::ToBytes("stored"))
      .Entry(compressed, fixture::WorkedExample())
      .End();
  return b.bytes();
}

class AllocationFailure : public Dialog, public testing::WithParamInterface<AllocationCase> {};

TEST_P(AllocationFailure, EndsTheRunWithNotEnoughMemory) {
  const Bytes archive = StoredAndCompressed();
  failingSize = GetParam().size(world::Sealed(archive).size());
  ASSERT_NE(failingSize, SIZE_T(ExtractedListBytes));
  UsePackage(archive);
  host::SetAllocFailureHook(FailThatSize);
  std::optional<UINT> exit;
  std::optional<INT_PTR> result;
  try {
    result = Run();
  } catch (const harness::ProcessExit& e) {
    exit = e.code;
  }
  host::SetAllocFailureHook(nullptr);
  if (failingSize == 0) {
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(CallsNamed("MessageBoxA").empty());
    EXPECT_EQ(std::string(ExtractedList, size_t(ExtractedUsed)), std::string("S.TXT\0AB.TXT\0", 13));
    return;
  }
  EXPECT_EQ(exit, 1u);
  auto boxes = CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not enough memory.");
  EXPECT_EQ(boxes[0].window, nullptr);
  // Whatever was written goes, the entry the run stopped inside included.
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"PACKAGE.EXE"}));
}

INSTANTIATE_TEST_SUITE_P(Blocks, AllocationFailure,
                         testing::Values(AllocationCase{"NothingFails", [](SIZE_T) { return SIZE_T(0); }},
                                         AllocationCase{"DecodingWindow",
                                                        [](SIZE_T) { return SIZE_T(WindowSize); }}),
                         [](const testing::TestParamInfo<AllocationCase>& test) { return test.param.name; });

// Allocation failures chosen per case, once extraction is under way: the list's first block,
// or every block that would grow it.
enum class Fail { None, FirstBlock, Growth };
Fail failing = Fail::None;
bool extracting = false;

bool FailAllocation(SIZE_T) {
  if (failing == Fail::FirstBlock) return extracting && !ExtractedList;
  return failing == Fail::Growth && extracting && ExtractedList;
}
void SleepThenExtract(DWORD ms) {
  world::RecordSleep(ms);
  extracting = true;
}

// The list is made at the first name; when it cannot be, the run ends there, and the file
// just written goes with it.
TEST_F(Dialog, AListThatCannotBeMadeEndsTheRunWithNothingLeftBehind) {
  UsePackage(world::ArchiveOf(Numbered(3)));
  failing = Fail::FirstBlock;
  host::SetAllocFailureHook(FailAllocation);
  host::SetSleepHook(SleepThenExtract);
  std::optional<UINT> exit;
  try {
    Run();
  } catch (const harness::ProcessExit& e) {
    exit = e.code;
  }
  host::SetAllocFailureHook(nullptr);
  EXPECT_EQ(exit, 1u);
  auto boxes = CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not enough memory.");
  EXPECT_EQ(FilesDone, 0);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"PACKAGE.EXE"}));
}

TEST_F(Dialog, NameThatCannotBeRecordedEndsTheRunWithNothingLeftBehind) {
  UsePackage(world::ArchiveOf(Numbered(40, 96)));
  failing = Fail::Growth;
  host::SetAllocFailureHook(FailAllocation);
  host::SetSleepHook(SleepThenExtract);
  std::optional<UINT> exit;
  try {
    Run();
  } catch (const harness::ProcessExit& e) {
    exit = e.code;
  }
  host::SetAllocFailureHook(nullptr);
  EXPECT_EQ(exit, 1u);
  auto boxes = CallsNamed("MessageBoxA");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not enough memory.");
  EXPECT_GT(FilesDone, 30);  // the first block held the first 35 names
  // The recorded names and the one that could not be recorded are all gone.
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"PACKAGE.EXE"}));
}

}  // namespace
