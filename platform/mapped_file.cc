// Read-only mappings of whole files, and what happens when one is cut short.
//
// A page of a mapping that lies past the end of its file raises SIGBUS
// when touched. A process-wide handler looks the faulting address up in a
// small table of the mappings made here and, for one of them, writes that
// mapping's message and ends the process with its status: the reader (a
// font parser in the middle of a glyph) cannot be resumed on bytes that
// are gone, and nothing but a write and an exit is safe in a signal
// handler. A fault anywhere else gets the action that was there before.
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct FaultSlot {
  std::atomic<uintptr_t> start{0};  // 0: free
  std::atomic<uintptr_t> end{0};    // one past the mapping's last page
  int status = 0;
  size_t message_length = 0;
  char message[512] = {};
};

// More mappings than this at once fall back to reading; a job maps one font.
constexpr int kSlots = 16;
FaultSlot g_slots[kSlots];
struct sigaction g_previous;
uintptr_t g_page = 4096;

static_assert(std::atomic<uintptr_t>::is_always_lock_free, "the fault handler reads the table");

void on_bus_error(int, siginfo_t* info, void*) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (const FaultSlot& slot : g_slots) {
    const uintptr_t start = slot.start.load(std::memory_order_acquire);
    if (start == 0 || at < start || at >= slot.end.load(std::memory_order_acquire)) continue;
    ssize_t written = write(STDERR_FILENO, slot.message, slot.message_length);
    (void)written;  // nothing more can be done about a failed message
    _exit(slot.status);
  }
  // Not a mapping of ours: the fault repeats under the action that was
  // there before (the default one ends the process as usual).
  sigaction(SIGBUS, &g_previous, nullptr);
}

bool install_handler() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) g_page = static_cast<uintptr_t>(page);
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGBUS, &action, &g_previous) == 0;
  });
  return installed;
}

int claim_slot(uintptr_t start, uintptr_t end, int status, const std::string& message) {
  static std::mutex claims;
  std::lock_guard<std::mutex> hold(claims);
  for (int i = 0; i < kSlots; ++i) {
    FaultSlot& slot = g_slots[i];
    if (slot.start.load(std::memory_order_acquire) != 0) continue;
    // The handler takes a slot whose start is set and reads the rest after
    // it, so everything else goes in first.
    slot.status = status;
    slot.message_length = std::min(message.size(), sizeof slot.message - 1);
    std::memcpy(slot.message, message.data(), slot.message_length);
    slot.message[slot.message_length++] = '\n';
    slot.end.store(end, std::memory_order_release);
    slot.start.store(start, std::memory_order_release);
    return i;
  }
  return -1;
}

}  // namespace

MappedFile::~MappedFile() {
  if (slot_ < 0) return;
  munmap(const_cast<unsigned char*>(data_), size_);
  g_slots[slot_].start.store(0, std::memory_order_release);
}

FileRead map_regular_file(const char* utf8_path, size_t max_size, int fault_status,
                          const std::string& fault_message,
                          std::shared_ptr<const MappedFile>* file, int* error) {
  file->reset();
  *error = 0;
  std::shared_ptr<MappedFile> made(new (std::nothrow) MappedFile());
  if (!made) {
    *error = ENOMEM;
    return FileRead::kCannotRead;
  }
  std::FILE* stream = open_file_for_reading(utf8_path);
  if (!stream) {
    *error = errno;
    return FileRead::kCannotOpen;
  }
  struct stat st;
  const int fd = fileno(stream);
  FileRead result = FileRead::kCannotRead;
  if (fstat(fd, &st) != 0) {
    *error = errno;
  } else if (static_cast<unsigned long long>(st.st_size) > max_size) {
    result = FileRead::kTooLarge;
  } else if (st.st_size > 0 && install_handler()) {
    const size_t length = static_cast<size_t>(st.st_size);
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view != MAP_FAILED) {
      const uintptr_t start = reinterpret_cast<uintptr_t>(view);
      const uintptr_t end = (start + length + g_page - 1) & ~(g_page - 1);
      made->slot_ = claim_slot(start, end, fault_status, fault_message);
      if (made->slot_ >= 0) {
        made->data_ = static_cast<const unsigned char*>(view);
        made->size_ = length;
        result = FileRead::kOk;
      } else {
        munmap(view, length);
      }
    }
  }
  std::fclose(stream);
  if (result == FileRead::kOk) {
    *file = std::move(made);
    return result;
  }
  if (result == FileRead::kTooLarge || *error != 0) return result;
  // An empty file, or one the system would not map: read it instead.
  size_t size = 0;
  result = read_regular_file(utf8_path, max_size, &made->read_, &size, error);
  if (result != FileRead::kOk) return result;
  made->data_ = size ? made->read_.get() : nullptr;
  made->size_ = size;
  *file = std::move(made);
  return result;
}

}  // namespace platform
