// The libFuzzer program of one target (VOLMIRA_FUZZ_ENTRY names its function).
#include <cstddef>
#include <cstdint>

int VOLMIRA_FUZZ_ENTRY(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return VOLMIRA_FUZZ_ENTRY(data, size);
}
